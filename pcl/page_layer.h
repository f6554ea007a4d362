// The page layer holds the whole PCL vocabulary of the programs: it starts and
// ends a page, moves the printer's cursor to a text cell and fills rectangles
// at dot positions. It is the only code that writes to the printer channel.
#ifndef PCL_PAGE_LAYER_H_
#define PCL_PAGE_LAYER_H_

#include <cstdint>
#include <string_view>

namespace pcl {

// The printer's resolution: every position and size is in 1/300 inch.
inline constexpr int DOTS_PER_INCH = 300;
// The pitch that move_to_cell selects, and so the text columns per inch.
inline constexpr int CHARS_PER_INCH = 10;
// The text rows per inch, the printer's default line spacing.
inline constexpr int LINES_PER_INCH = 6;

// The text cell where morvik, VORKEL and imb start their barcodes: dot
// (750, 1500), 2.5 in across and 5 in down from the printer's origin.
inline constexpr int16_t BARCODE_COLUMN = 25;
inline constexpr int16_t BARCODE_ROW = 30;

// The width of the printer's logical page on US Letter in portrait, 8 in: a
// printer prints nothing at or right of this x.
inline constexpr int LOGICAL_PAGE_WIDTH_DOTS = 2400;

// A point on the page in printer dots; x grows to the right, y down the page.
struct DotPosition {
  int16_t x;
  int16_t y;
};

// The fill of a rectangle, by its number in the PCL fill command.
enum class FillKind : int16_t { BLACK = 0, ERASE = 1 };

// Sets the page orientation and the primary font. Returns the number of bytes
// written (22 for orientation 0), or -1 when the write failed.
int page_begin(int16_t orientation);

// Resets the printer, which prints and ejects the page, and hands the page to
// the printer. Returns the number of bytes written (2), or -1 when this or any
// earlier write of the run failed.
int page_end();

// Ends the page with page_end and closes the printer, waiting for a spooler.
// Returns what page_end returns, or -1 when the close or the spooler failed:
// the value a program ends with, -1 showing as status 255.
int finish_page();

// Selects the 10-pitch font, moves to the text cell and then to the same
// place in dots, which it returns. Cells whose dots fall outside the signed
// 16-bit range are held at its ends.
DotPosition move_to_cell(int16_t column, int16_t row);

// Fills the rectangle that extends right and down from (x, y).
void fill_rect(int16_t x, int16_t y, int16_t width, int16_t height,
               FillKind fill);

// Sets `text` at the cursor in the current font, in one write.
void print_text(std::string_view text);

// Returns the coordinate `delta` dots from `pos`, held at the ends of the
// signed 16-bit range, so that a long row of bars never wraps back onto the
// page: past 32767, the largest position PCL accepts, it stays there.
int16_t dot_offset(int16_t pos, int delta);

}  // namespace pcl

#endif  // PCL_PAGE_LAYER_H_

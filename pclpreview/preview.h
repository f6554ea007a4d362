// Draws the pages that the page reader reads on a US Letter sheet, as a
// printer at 300 dpi puts them on paper, and writes them as PNG, SVG or PDF
// with cairo, one page at a time.
#ifndef PCLPREVIEW_PREVIEW_H_
#define PCLPREVIEW_PREVIEW_H_

#include <cairo.h>

#include <string>

#include "pcl/page_reader.h"

namespace pclpreview {

// The sheet in printer dots: 8.5 by 11 inches, portrait.
inline constexpr int SHEET_WIDTH = 2550;
inline constexpr int SHEET_HEIGHT = 3300;
// Where PCL's origin lies on the sheet: the logical page starts a quarter
// inch from the left edge, and the default top margin is half an inch.
inline constexpr int ORIGIN_X = 75;
inline constexpr int ORIGIN_Y = 150;
// The width of the logical page on a Letter sheet in portrait, from PCL's
// origin: eight inches.
inline constexpr int LOGICAL_PAGE_WIDTH = 2400;

// The resolutions a PNG may be drawn at, in dots per inch.
inline constexpr int MIN_DPI = 1;
inline constexpr int MAX_DPI = 1200;

// The widest margin that trimming leaves, in dots: the sheet's width.
inline constexpr int MAX_MARGIN = SHEET_WIDTH;

// The file formats, chosen by the output's extension.
enum class Format { PNG, SVG, PDF };

// Finds the format that the extension of `path` names, in any case. Returns
// false for any other name.
bool format_of(const std::string& path, Format* format);

// The file that page `number`, counted from 1, goes to: `path` itself for a
// PDF, which holds every page, and for the only page of a stream; NAME-1.EXT,
// NAME-2.EXT ... for each of `several` pages of the other formats.
std::string page_path(const std::string& path, Format format, size_t number,
                      bool several);

// A part of the sheet, in dots from its top left corner.
struct Area {
  int x;
  int y;
  int width;
  int height;
  bool operator==(const Area&) const = default;
};

// The part of the sheet that a printer puts the ink of `page` on: its
// logical page, from PCL's origin to the logical page's right edge across
// and the sheet's whole height down. A mark beyond it is cut where it
// crosses, as the printer cuts it.
Area printed_area(const pcl::Page& page);

// The part of the sheet that a picture of `page` shows: with a negative
// `margin` the whole sheet; otherwise what the page marks with black fills
// and text, each text by the cells of its characters, as far as they are
// printed, and `margin` dots of paper around it, within the sheet. A page
// without printed marks shows the whole sheet.
Area shown_area(const pcl::Page& page, int margin);

// A picture file written to a descriptor as pages are added: a PDF takes
// every page, a PNG or an SVG one. The descriptor stays the caller's.
class PictureFile {
 public:
  // Each page shows its `shown_area` for `margin`, a PNG at `dpi`.
  PictureFile(int fd, Format format, int dpi, int margin);
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  // Draws `page` as the file's next page. Returns false once the file can
  // no longer be written, which finish() then tells.
  bool add(const pcl::Page& page);

  // Writes the rest of the file. Returns an empty string, or why the
  // writing failed: the reason the descriptor gave, or cairo's.
  std::string finish();

 private:
  // Gathers cairo's output in the buffer and writes it on when it is full.
  static cairo_status_t write(void* closure, const unsigned char* data,
                              unsigned int length);
  // Writes out the buffer. Returns false, keeping the errno of the write,
  // when it fails.
  bool flush();
  bool ok() const;

  int fd_;
  Format format_;
  int dpi_;
  int margin_;
  // A vector format's surface, made for the first page.
  cairo_surface_t* surface_ = nullptr;
  // What cairo made of a PNG.
  cairo_status_t png_status_ = CAIRO_STATUS_SUCCESS;
  std::string buffer_;
  // The errno of the first write to the descriptor that failed, or 0.
  int write_errno_ = 0;
};

}  // namespace pclpreview

#endif  // PCLPREVIEW_PREVIEW_H_

// The page reader turns the printer stream of these programs back into pages
// of drawing operations, for previews and tests. It knows exactly the
// commands the page layer sends and rejects any other byte with its offset,
// so that it never draws a page the printer would read differently.
#ifndef PCL_PAGE_READER_H_
#define PCL_PAGE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pcl/page_layer.h"

namespace pcl {

// A rectangle filled at the cursor, in dots from the PCL origin. A width or a
// height of zero or less fills nothing.
struct FilledRect {
  int x;
  int y;
  int width;
  int height;
  FillKind fill;
  bool operator==(const FilledRect&) const = default;
};

// The font that text is set in: fixed pitch, in characters per inch, and
// height in points. Both font commands of the page layer select 10-pitch
// 12-point Courier, which is also what a reset printer starts with.
struct Font {
  int pitch = CHARS_PER_INCH;
  int points = 12;
  bool operator==(const Font&) const = default;
};

// A run of printable characters set with its baseline at (x, y), each
// character advancing the cursor by DOTS_PER_INCH / pitch dots.
struct PlacedText {
  int x;
  int y;
  std::string text;
  Font font;
  bool operator==(const PlacedText&) const = default;
};

// One mark on the page, in the order the stream makes it.
using Drawing = std::variant<FilledRect, PlacedText>;

// One sheet: everything from the stream's start or a reset up to the next
// reset or the stream's end.
struct Page {
  // Where the page's first byte is in the stream.
  size_t offset = 0;
  // The orientation the page last selected; 0, portrait, when it selects
  // none.
  int orientation = 0;
  std::vector<Drawing> drawings;
  // Whether a reset ends the page; only the last page of a stream can lack
  // one, as a page that VORKEL abandoned does.
  bool reset = false;
  bool operator==(const Page&) const = default;
};

// The first bytes of a stream that the reader does not know: a whole escape
// sequence as far as PCL's syntax delimits it, up to its first
// LONGEST_SEQUENCE bytes, or one stray byte.
struct ReadError {
  size_t offset = 0;
  std::string bytes;
};

// No command the reader knows is longer than this; a sequence that goes on
// past it is unknown, and the reading stops there instead of gathering a
// megabyte of digits.
inline constexpr size_t LONGEST_SEQUENCE = 32;

// Reads a stream page by page, as it arrives, holding one page and a fixed
// buffer of the stream at a time: a queue file of any length is read in the
// memory of its largest page, and the first byte that the reader does not
// know stops it at once. A signed value in a positioning command moves the
// cursor from where it is, as the printer reads it, and the cursor stays
// within 2^24 dots of the origin.
class PageReader {
 public:
  // Reads the stream from `fd`, which stays the caller's to close.
  explicit PageReader(int fd);
  // Reads `stream`, which must outlive the reader.
  explicit PageReader(std::string_view stream);

  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;

  // Reads the next page into `page`. Returns false at the stream's end, and
  // when the reading has stopped at unknown bytes or at a failed read, as
  // failed() tells; the page that such a failure cuts short is not given.
  bool next(Page* page);

  // Whether the stream ends after the pages read so far, which may mean
  // waiting for more of it. A failed read counts as more to come, so that
  // next() reports it.
  bool at_end();

  bool failed() const { return failed_; }
  // The unknown bytes that stopped the reading, when read_errno() is 0.
  const ReadError& error() const { return error_; }
  // The errno of the read that failed, or 0.
  int read_errno() const { return read_errno_; }

 private:
  // The next byte of the stream, or -1 at its end or after a failure.
  int peek();
  // Moves past the byte that peek() gave.
  void skip() { ++at_; }
  // Reads the next part of the stream into the buffer. Returns false at the
  // stream's end and when the read failed.
  bool fill();
  // Where the next byte lies in the stream.
  size_t offset() const { return base_ + at_; }
  // Reads an escape sequence, peek() being its ESC, into `seq`. Returns
  // false when it goes on past LONGEST_SEQUENCE bytes.
  bool read_sequence(std::string* seq);
  // Applies one escape sequence to `page`: the one place that decides which
  // sequences are known. Returns false for one the page layer never sends.
  bool command(std::string_view seq, Page* page);
  // Whether `c` is a character the text of a page may hold.
  bool is_text(int c) const;
  // Reads a run of text onto `page`.
  void text(Page* page);
  // Stops the reading at the unknown `bytes` at `at`. Returns false.
  bool fail(size_t at, std::string bytes);

  int fd_ = -1;
  std::vector<char> buffer_;
  // The bytes at hand: all of a stream in memory, or the last read of one
  // from a descriptor, which begins at `base_` in the stream.
  std::string_view data_;
  size_t at_ = 0;
  size_t base_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  int read_errno_ = 0;
  ReadError error_;
  // The cursor and the font, which each page starts afresh.
  int x_ = 0;
  int y_ = 0;
  Font font_;
};

// The pages of a stream in memory, or, when `failed`, the error that stopped
// the reading; `pages` then holds the pages read whole before it.
struct ReadResult {
  std::vector<Page> pages;
  bool failed = false;
  ReadError error;
};

// Reads every page of `stream` with a PageReader. An empty stream holds no
// page.
ReadResult read_pages(std::string_view stream);

// Describes `error` in one line, as "offset 12: unknown bytes "\x1b%-1X"",
// with control and non-ASCII bytes, quotes and backslashes escaped.
std::string describe(const ReadError& error);

}  // namespace pcl

#endif  // PCL_PAGE_READER_H_

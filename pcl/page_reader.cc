#include "pcl/page_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace pcl {
namespace {

const char ESC = '\x1b';

bool in_range(int c, int low, int high) { return c >= low && c <= high; }

bool in_range(char c, int low, int high) {
  return in_range(static_cast<unsigned char>(c), low, high);
}

// Matches `seq` against `pattern`, in which each '#' stands for a number as
// the page layer formats it: an optional '-', no leading zeros, within the
// signed 16-bit range. Stores the numbers in `values`.
bool match(std::string_view seq, std::string_view pattern, int* values) {
  size_t at = 0;
  for (char p : pattern) {
    if (p != '#') {
      if (at == seq.size() || seq[at] != p) return false;
      ++at;
      continue;
    }
    bool negative = at < seq.size() && seq[at] == '-';
    if (negative) ++at;
    size_t digits = at;
    long value = 0;
    while (at < seq.size() && in_range(seq[at], '0', '9') && at - digits < 6) {
      value = value * 10 + (seq[at] - '0');
      ++at;
    }
    size_t length = at - digits;
    if (length == 0 || (seq[digits] == '0' && (length > 1 || negative)))
      return false;
    if (negative) value = -value;
    if (value < -32768 || value > 32767) return false;
    *values++ = static_cast<int>(value);
  }
  return at == seq.size();
}

// How far the cursor may go from the origin, in dots, whatever the moves
// and text before: far off any sheet, and far from overflowing an int.
constexpr long long CURSOR_LIMIT = 1 << 24;

int clamp_cursor(long long dots) {
  return static_cast<int>(std::clamp(dots, -CURSOR_LIMIT, CURSOR_LIMIT));
}

// A signed value in a positioning command moves the cursor relative to
// where it is, as PCL reads the sign; an unsigned one places it. The page
// layer writes a sign only before a negative value.
int position(int cursor, int value, int unit) {
  long long dots = static_cast<long long>(value) * unit;
  return clamp_cursor(value < 0 ? cursor + dots : dots);
}

// The size of the buffer that a stream from a descriptor is read into.
constexpr size_t BUFFER_BYTES = 65536;

}  // namespace

PageReader::PageReader(int fd) : fd_(fd), buffer_(BUFFER_BYTES) {}

PageReader::PageReader(std::string_view stream) : data_(stream) {}

int PageReader::peek() {
  if (at_ == data_.size() && !fill()) return -1;
  return static_cast<unsigned char>(data_[at_]);
}

bool PageReader::fill() {
  if (fd_ < 0 || ended_) return false;
  base_ += data_.size();
  at_ = 0;
  data_ = {};
  for (;;) {
    ssize_t n = read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      data_ = std::string_view(buffer_.data(), static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    ended_ = true;
    if (n < 0) {
      read_errno_ = errno;
      failed_ = true;
    }
    return false;
  }
}

bool PageReader::at_end() {
  if (failed_) return false;
  return peek() < 0 && !failed_;
}

bool PageReader::next(Page* page) {
  if (failed_ || peek() < 0) return false;
  // Every field starts afresh but the drawings' room, which the next page
  // of a long stream is likely to need again.
  std::vector<Drawing> drawings = std::move(page->drawings);
  drawings.clear();
  *page = Page();
  page->drawings = std::move(drawings);
  page->offset = offset();
  x_ = 0;
  y_ = 0;
  font_ = Font{};
  for (;;) {
    int c = peek();
    // A failed read loses the page it cuts short; the stream's end leaves
    // the page as it stands.
    if (c < 0) return !failed_;
    size_t at = offset();
    if (c == ESC) {
      std::string seq;
      bool whole = read_sequence(&seq);
      if (failed_) return false;
      if (!whole || !command(seq, page)) return fail(at, std::move(seq));
      if (page->reset) return true;
    } else if (is_text(c)) {
      text(page);
    } else {
      return fail(at, std::string(1, static_cast<char>(c)));
    }
  }
}

// An escape sequence is ESC and one character, or ESC, a parameter
// character, an optional group character and values, each with a parameter
// letter, lower case while the sequence goes on and upper case at its end.
// A sequence that breaks the syntax ends with the byte that breaks it,
// unless that byte is the ESC of the next sequence.
bool PageReader::read_sequence(std::string* seq) {
  // Takes the next byte into the sequence when `wanted` says so.
  auto take = [&](auto wanted) {
    int c = peek();
    if (c < 0 || !wanted(c)) return false;
    seq->push_back(static_cast<char>(c));
    skip();
    return true;
  };
  auto digits = [&] {
    while (seq->size() <= LONGEST_SEQUENCE &&
           take([](int c) { return in_range(c, '0', '9'); })) {
    }
  };
  auto letter = [](int c) { return in_range(c, 0x60, 0x7e); };
  take([](int) { return true; });
  if (!take([](int c) { return c != ESC; })) return true;
  if (!in_range(seq->back(), 0x21, 0x2f)) return true;
  take(letter);
  while (seq->size() <= LONGEST_SEQUENCE) {
    take([](int c) { return c == '+' || c == '-'; });
    digits();
    if (take([](int c) { return c == '.'; })) digits();
    if (take(letter)) continue;
    take([](int c) { return c != ESC; });
    break;
  }
  if (seq->size() <= LONGEST_SEQUENCE) return true;
  seq->resize(LONGEST_SEQUENCE);
  return false;
}

bool PageReader::command(std::string_view seq, Page* page) {
  int v[3];
  if (match(seq, "\x1b&l#O", v)) {
    page->orientation = v[0];
    page->top_margin_zero = false;
  } else if (seq == "\x1b(s0p10h12v0s0b3T" ||
             seq == "\x1b(s0p10h12v0s0b4099T") {
    // Typeface 3 and its scalable form 4099 are both Courier.
    font_.pitch = 10;
    font_.points = 12;
  } else if (seq == "\x1b(8U") {
    // Roman-8 sets printable ASCII as ASCII, so text is unchanged by it.
    font_.latin1 = false;
  } else if (seq == "\x1b(0N") {
    font_.latin1 = true;
  } else if (match(seq, "\x1b&l#A", v) &&
             (v[0] == static_cast<int>(PageSize::MONARCH) ||
              v[0] == static_cast<int>(PageSize::COM10))) {
    page->page_size = v[0];
    page->top_margin_zero = false;
  } else if (seq == "\x1b&l0E") {
    page->top_margin_zero = true;
  } else if (seq == "\x1b&l0L") {
    // Perforation skip off changes nothing for a page set by positions.
  } else if (seq == "\x1b&l3H") {
    page->manual_feed = true;
  } else if (match(seq, "\x1b&l#U", v)) {
    page->registration_right = v[0];
  } else if (match(seq, "\x1b&l#Z", v)) {
    page->registration_down = v[0];
  } else if (seq == "\x1b(s0p10h3T") {
    font_.pitch = 10;
  } else if (match(seq, "\x1b&a#c#R", v)) {
    x_ = position(x_, v[0], DOTS_PER_INCH / font_.pitch);
    y_ = position(y_, v[1], DOTS_PER_INCH / LINES_PER_INCH);
  } else if (match(seq, "\x1b*p#x#Y", v)) {
    x_ = position(x_, v[0], 1);
    y_ = position(y_, v[1], 1);
  } else if (match(seq, "\x1b*c#a#b#P", v) && (v[2] == 0 || v[2] == 1)) {
    page->drawings.push_back(FilledRect{
        x_, y_, v[0], v[1], v[2] == 0 ? FillKind::BLACK : FillKind::ERASE});
  } else if (seq ==
             "\x1b"
             "E") {
    page->reset = true;
  } else {
    return false;
  }
  return true;
}

bool PageReader::is_text(int c) const {
  return in_range(c, 0x20, 0x7e) || (font_.latin1 && in_range(c, 0xa0, 0xff));
}

void PageReader::text(Page* page) {
  PlacedText run{x_, y_, "", font_};
  for (int c; (c = peek()) >= 0 && is_text(c); skip())
    run.text.push_back(static_cast<char>(c));
  long long advance =
      static_cast<long long>(run.text.size()) * (DOTS_PER_INCH / font_.pitch);
  page->drawings.push_back(std::move(run));
  x_ = clamp_cursor(x_ + advance);
}

bool PageReader::fail(size_t at, std::string bytes) {
  failed_ = true;
  error_.offset = at;
  error_.bytes = std::move(bytes);
  return false;
}

ReadResult read_pages(std::string_view stream) {
  ReadResult result;
  PageReader reader(stream);
  Page page;
  while (reader.next(&page)) result.pages.push_back(page);
  result.failed = reader.failed();
  result.error = reader.error();
  return result;
}

Paper paper_of(const Page& page) {
  Paper paper = {2550, 3300, 75, 150, {}};
  bool landscape = page.orientation == 1;
  if (page.page_size == static_cast<int>(PageSize::COM10))
    paper = {2850, 1237.5, 60, 150, {}};
  if (page.page_size == static_cast<int>(PageSize::MONARCH))
    paper = {2250, 1162.5, 60, 150, {}};
  if (page.page_size == 0 && landscape) paper = {3300, 2550, 60, 150, {}};
  if (page.top_margin_zero) paper.origin_y = 0;
  int width = static_cast<int>(paper.width) - 2 * paper.origin_x;
  paper.logical = {0, -paper.origin_y, width,
                   static_cast<int>(paper.height) - paper.origin_y};
  // A decipoint is 5/12 of a dot; the shift goes to the nearest dot.
  auto dots = [](int decipoints) {
    int twelfths = decipoints * 5;
    return (twelfths >= 0 ? twelfths + 6 : twelfths - 6) / 12;
  };
  paper.origin_x += dots(page.registration_right);
  paper.origin_y += dots(page.registration_down);
  return paper;
}

std::string describe(const ReadError& error) {
  std::string text =
      "offset " + std::to_string(error.offset) + ": unknown bytes \"";
  for (char c : error.bytes) {
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (in_range(c, 0x20, 0x7e)) {
      text += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      text += hex;
    }
  }
  text += '"';
  return text;
}

}  // namespace pcl

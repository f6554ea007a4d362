#include "pcl/page_reader.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace pcl {
namespace {

// The most bytes of an unknown sequence that an error keeps; a sequence of
// a megabyte of digits is described by its start.
constexpr size_t ERROR_BYTES = 32;

const char ESC = '\x1b';

bool in_range(char c, int low, int high) {
  return static_cast<unsigned char>(c) >= low &&
         static_cast<unsigned char>(c) <= high;
}

// Returns the length of the escape sequence at the start of `s`, which
// begins with ESC, as PCL's syntax delimits it: ESC and one character, or
// ESC, a parameter character, an optional group character and values, each
// with a parameter letter, lower case while the sequence goes on and upper
// case at its end. A sequence that breaks the syntax ends with the byte that
// breaks it, unless that byte is the ESC of the next sequence.
size_t sequence_length(std::string_view s) {
  size_t n = s.size();
  if (n < 2 || s[1] == ESC) return 1;
  if (!in_range(s[1], 0x21, 0x2f)) return 2;
  size_t i = 2;
  if (i < n && in_range(s[i], 0x60, 0x7e)) ++i;
  for (;;) {
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < n && in_range(s[i], '0', '9')) ++i;
    if (i < n && s[i] == '.') {
      ++i;
      while (i < n && in_range(s[i], '0', '9')) ++i;
    }
    if (i == n) return n;
    if (in_range(s[i], 0x60, 0x7e)) {
      ++i;
      continue;
    }
    if (s[i] == ESC) return i;
    return i + 1;
  }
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

// Reads one stream, page by page.
class Reader {
 public:
  explicit Reader(std::string_view stream) : s_(stream) {}

  ReadResult read() {
    while (at_ < s_.size()) {
      if (!open_) start_page();
      if (s_[at_] == ESC) {
        size_t length = sequence_length(s_.substr(at_));
        if (!command(s_.substr(at_, length))) return fail(length);
        at_ += length;
      } else if (is_text(s_[at_])) {
        text();
      } else {
        return fail(1);
      }
    }
    return std::move(result_);
  }

 private:
  void start_page() {
    result_.pages.emplace_back();
    result_.pages.back().offset = at_;
    open_ = true;
    x_ = 0;
    y_ = 0;
    font_ = Font{};
  }

  Page& page() { return result_.pages.back(); }

  // Applies one escape sequence. Returns false for one the page layer never
  // sends.
  bool command(std::string_view seq) {
    int v[3];
    if (match(seq, "\x1b&l#O", v)) {
      page().orientation = v[0];
      page().top_margin_zero = false;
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
    } else if (match(seq, "\x1b&l#A", v) && (v[0] == 80 || v[0] == 81)) {
      page().page_size = v[0];
      page().top_margin_zero = false;
    } else if (seq == "\x1b&l0E") {
      page().top_margin_zero = true;
    } else if (seq == "\x1b&l0L") {
      // Perforation skip off changes nothing for a page set by positions.
    } else if (seq == "\x1b&l3H") {
      page().manual_feed = true;
    } else if (match(seq, "\x1b&l#U", v)) {
      page().registration_right = v[0];
    } else if (match(seq, "\x1b&l#Z", v)) {
      page().registration_down = v[0];
    } else if (seq == "\x1b(s0p10h3T") {
      font_.pitch = 10;
    } else if (match(seq, "\x1b&a#c#R", v)) {
      x_ = position(x_, v[0], DOTS_PER_INCH / font_.pitch);
      y_ = position(y_, v[1], DOTS_PER_INCH / LINES_PER_INCH);
    } else if (match(seq, "\x1b*p#x#Y", v)) {
      x_ = position(x_, v[0], 1);
      y_ = position(y_, v[1], 1);
    } else if (match(seq, "\x1b*c#a#b#P", v) && (v[2] == 0 || v[2] == 1)) {
      page().drawings.push_back(FilledRect{
          x_, y_, v[0], v[1], v[2] == 0 ? FillKind::BLACK : FillKind::ERASE});
    } else if (seq ==
               "\x1b"
               "E") {
      page().reset = true;
      open_ = false;
    } else {
      return false;
    }
    return true;
  }

  void text() {
    size_t start = at_;
    while (at_ < s_.size() && is_text(s_[at_])) ++at_;
    std::string run(s_.substr(start, at_ - start));
    long long advance =
        static_cast<long long>(run.size()) * (DOTS_PER_INCH / font_.pitch);
    page().drawings.push_back(PlacedText{x_, y_, std::move(run), font_});
    x_ = clamp_cursor(x_ + advance);
  }

  // Whether `c` is a character the text of a page may hold.
  bool is_text(char c) const {
    return in_range(c, 0x20, 0x7e) || (font_.latin1 && in_range(c, 0xa0, 0xff));
  }

  ReadResult fail(size_t length) {
    // A page that the unknown bytes would have begun holds nothing.
    if (page().offset == at_) result_.pages.pop_back();
    result_.failed = true;
    result_.error.offset = at_;
    // Built by push_back: g++ 12 takes a copy of a string_view here for an
    // overlapping one and warns.
    for (char c : s_.substr(at_, std::min(length, ERROR_BYTES)))
      result_.error.bytes.push_back(c);
    return std::move(result_);
  }

  std::string_view s_;
  size_t at_ = 0;
  bool open_ = false;
  int x_ = 0;
  int y_ = 0;
  Font font_;
  ReadResult result_;
};

}  // namespace

ReadResult read_pages(std::string_view stream) { return Reader(stream).read(); }

Paper paper_of(const Page& page) {
  Paper paper = {2550, 3300, 75, 150, {}};
  bool landscape = page.orientation == 1;
  if (page.page_size == 81) paper = {2850, 1237.5, 60, 150, {}};
  if (page.page_size == 80) paper = {2250, 1162.5, 60, 150, {}};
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

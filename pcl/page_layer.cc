#include "pcl/page_layer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "pcl/printer_channel.h"

namespace pcl {
namespace {

// Room for the longest command the layer formats: two commands with five
// values of up to six characters each.
constexpr int COMMAND_SIZE = 64;

// Appends literal text of a command.
template <size_t N>
void put(char*& at, const char (&text)[N]) {
  std::memcpy(at, text, N - 1);
  at += N - 1;
}

// The decimal digits of 0 to 99, two by two.
constexpr char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536"
    "37383940414243444546474849505152535455565758596061626364656667686970717273"
    "74757677787980818283848586878889909192939495969798"
    "99";

// Appends a value in decimal as the printer takes it: a '-' when negative,
// no leading zeros, spaces or '+'. The digits are made two at a time, since
// a page of bars formats a few hundred values.
inline void put(char*& at, int value) {
  unsigned magnitude = static_cast<unsigned>(value);
  if (value < 0) {
    *at++ = '-';
    magnitude = 0u - magnitude;
  }
  // Most values have four digits or fewer, which a few comparisons tell.
  int length = magnitude < 10      ? 1
               : magnitude < 100   ? 2
               : magnitude < 1000  ? 3
               : magnitude < 10000 ? 4
                                   : 5;
  for (unsigned rest = magnitude / 100000; rest != 0; rest /= 10) ++length;
  at += length;
  char* digit = at;
  while (magnitude >= 100) {
    unsigned pair = magnitude % 100 * 2;
    magnitude /= 100;
    *--digit = DIGIT_PAIRS[pair + 1];
    *--digit = DIGIT_PAIRS[pair];
  }
  if (magnitude >= 10) {
    *--digit = DIGIT_PAIRS[magnitude * 2 + 1];
    *--digit = DIGIT_PAIRS[magnitude * 2];
  } else {
    *--digit = static_cast<char>('0' + magnitude);
  }
}

// Formats one command from its literal parts and values, in order, and
// hands it to the channel in a single write. Formatting by hand rather than
// with printf matters in a batch, where a page is a few hundred commands.
template <typename... Parts>
int send(const Parts&... parts) {
  char command[COMMAND_SIZE];
  char* at = command;
  (put(at, parts), ...);
  return printer_write(
      std::string_view(command, static_cast<size_t>(at - command)));
}

int16_t clamp16(double value) {
  if (value >= std::numeric_limits<int16_t>::max())
    return std::numeric_limits<int16_t>::max();
  if (value <= std::numeric_limits<int16_t>::min())
    return std::numeric_limits<int16_t>::min();
  return static_cast<int16_t>(value);
}

}  // namespace

int page_begin(int16_t orientation) {
  return send("\x1b&l", orientation, "O\x1b(s0p10h12v0s0b3T");
}

int page_end() {
  int n = printer_write(
      "\x1b"
      "E");
  return printer_end_page() == 0 ? n : -1;
}

int finish_page() {
  int status = page_end();
  return printer_close() == 0 ? status : -1;
}

DotPosition move_to_cell(int16_t column, int16_t row) {
  send("\x1b(8U\x1b(s0p", CHARS_PER_INCH, "h3T");
  send("\x1b&a", column, "c", row, "R");
  // The division comes first, as the printer's own arithmetic does; for
  // every cell in range the result is exact, so truncation changes nothing.
  DotPosition at = {
      clamp16(static_cast<double>(column) / CHARS_PER_INCH * DOTS_PER_INCH),
      clamp16(static_cast<double>(row) / LINES_PER_INCH * DOTS_PER_INCH)};
  send("\x1b*p", at.x, "x", at.y, "Y");
  return at;
}

void fill_rect(int16_t x, int16_t y, int16_t width, int16_t height,
               FillKind fill) {
  send("\x1b*p", x, "x", y, "Y\x1b*c", width, "a", height, "b",
       static_cast<int>(fill), "P");
}

void print_text(std::string_view text) { printer_write(text); }

void set_page_size(PageSize size) {
  send("\x1b&l", static_cast<int>(size), "A");
}

void set_orientation(int16_t orientation) { send("\x1b&l", orientation, "O"); }

void select_manual_feed() { send("\x1b&l3H"); }

void set_top_margin_zero() { send("\x1b&l0E"); }

void set_perforation_skip_off() { send("\x1b&l0L"); }

void set_registration(int16_t right, int16_t down) {
  send("\x1b&l", right, "U");
  send("\x1b&l", down, "Z");
}

void select_courier_latin1() {
  send("\x1b(0N");
  send("\x1b(s0p10h12v0s0b4099T");
}

void move_to_dot(int16_t x, int16_t y) {
  send("\x1b*p", std::max<int>(x, 0), "x", std::max<int>(y, 0), "Y");
}

bool is_control_byte(unsigned char byte) {
  return byte < 0x20 || (byte >= 0x7f && byte < 0xa0);
}

bool print_line(int16_t x, int16_t baseline, std::string_view text) {
  for (char c : text)
    if (is_control_byte(static_cast<unsigned char>(c))) return false;
  move_to_dot(x, baseline);
  printer_write(text);
  return true;
}

void draw_outline(const DotBox& box, const DotBox& page, int thickness) {
  // Each edge is a filled line cut to the page; an edge that lies wholly
  // off the page is left out.
  auto line = [&](int left, int top, int right, int bottom) {
    left = std::max(left, page.left);
    top = std::max(top, page.top);
    right = std::min(right, page.right);
    bottom = std::min(bottom, page.bottom);
    if (left >= right || top >= bottom) return;
    fill_rect(static_cast<int16_t>(left), static_cast<int16_t>(top),
              static_cast<int16_t>(right - left),
              static_cast<int16_t>(bottom - top), FillKind::BLACK);
  };
  line(box.left, box.top, box.right, box.top + thickness);
  line(box.left, box.bottom - thickness, box.right, box.bottom);
  line(box.left, box.top + thickness, box.left + thickness,
       box.bottom - thickness);
  line(box.right - thickness, box.top + thickness, box.right,
       box.bottom - thickness);
}

int16_t dot_offset(int16_t pos, int delta) {
  return clamp16(static_cast<double>(pos) + delta);
}

}  // namespace pcl

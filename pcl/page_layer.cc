#include "pcl/page_layer.h"

#include <cstdio>
#include <limits>
#include <string_view>

#include "pcl/printer_channel.h"

namespace pcl {
namespace {

// Room for the longest command the layer formats: two commands with five
// values of up to six characters each.
constexpr int COMMAND_SIZE = 64;

// Formats one command and hands it to the channel in a single write.
template <typename... Args>
int send(const char* format, Args... args) {
  char command[COMMAND_SIZE];
  int n = std::snprintf(command, sizeof command, format, args...);
  return printer_write(std::string_view(command, static_cast<size_t>(n)));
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
  return send("\x1b&l%dO\x1b(s0p10h12v0s0b3T", orientation);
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
  send("\x1b(8U\x1b(s0p%dh3T", CHARS_PER_INCH);
  send("\x1b&a%dc%dR", column, row);
  // The division comes first, as the printer's own arithmetic does; for
  // every cell in range the result is exact, so truncation changes nothing.
  DotPosition at = {
      clamp16(static_cast<double>(column) / CHARS_PER_INCH * DOTS_PER_INCH),
      clamp16(static_cast<double>(row) / LINES_PER_INCH * DOTS_PER_INCH)};
  send("\x1b*p%dx%dY", at.x, at.y);
  return at;
}

void fill_rect(int16_t x, int16_t y, int16_t width, int16_t height,
               FillKind fill) {
  send("\x1b*p%dx%dY\x1b*c%da%db%dP", x, y, width, height,
       static_cast<int>(fill));
}

void print_text(std::string_view text) { printer_write(text); }

int16_t dot_offset(int16_t pos, int delta) {
  return clamp16(static_cast<double>(pos) + delta);
}

}  // namespace pcl

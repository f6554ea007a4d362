// The printer bytes that every page of these programs shares, and a reader
// for the rectangle commands that follow the renderers' positioning.
#ifndef TESTING_PCL_BYTES_H_
#define TESTING_PCL_BYTES_H_

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// page_begin(0): portrait orientation and the primary font.
inline const std::string PAGE_BEGIN = "\x1b&l0O\x1b(s0p10h12v0s0b3T";
// move_to_cell(25, 30), the barcode cell where the programs start their
// barcodes, byte for byte.
inline const std::string POSITION_25_30 =
    "\x1b(8U\x1b(s0p10h3T\x1b&a25c30R\x1b*p750x1500Y";
// page_end(): the printer reset.
inline const std::string PAGE_END =
    "\x1b"
    "E";

// One rectangle command: the dot position, then the size and fill.
struct Rect {
  int x, y, width, height, fill;
};

// Reads `bytes` as nothing but rectangle commands into `rects`. Returns false
// at the first byte that is not part of one.
inline bool parse_rectangles(std::string_view bytes, std::vector<Rect>* rects) {
  std::string text(bytes);
  for (size_t at = 0; at < text.size();) {
    Rect r;
    int used = 0;
    if (std::sscanf(text.c_str() + at, "\x1b*p%dx%dY\x1b*c%da%db%dP%n", &r.x,
                    &r.y, &r.width, &r.height, &r.fill, &used) != 5 ||
        used == 0)
      return false;
    rects->push_back(r);
    at += static_cast<size_t>(used);
  }
  return true;
}

// Reads what a renderer sent for a text at the cell (25, 30): the positioning,
// then nothing but rectangle commands, which go into `rects`. Returns false
// when the bytes are not of that shape.
inline bool parse_drawing(std::string_view bytes, std::vector<Rect>* rects) {
  if (!bytes.starts_with(POSITION_25_30)) return false;
  return parse_rectangles(bytes.substr(POSITION_25_30.size()), rects);
}

}  // namespace testing_support

#endif  // TESTING_PCL_BYTES_H_

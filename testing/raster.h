// A rasterizer for the printer streams of these programs. It lays a page out
// at 300 dpi from the drawings of the library's page reader, which rejects
// any byte the page layer never sends, so that it can never quietly agree
// with a wrong stream.
#ifndef TESTING_RASTER_H_
#define TESTING_RASTER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pcl/page_reader.h"

namespace testing_support {

// Text the stream sets on the page, at the cursor where it began.
struct Label {
  int x;
  int y;
  std::string text;
};

// A run of neighbouring dot columns that hold ink, and the rows it spans.
struct Bar {
  int x;
  int width;
  int top;
  int height;
};

// The bars within columns [left, right) and rows [top, bottom) of a picture
// whose ink at a dot `ink` tells, left to right: each a run of neighbouring
// columns that hold ink, and the rows it spans.
std::vector<Bar> find_bars(int left, int top, int right, int bottom,
                           const std::function<bool(int x, int y)>& ink);

class Raster {
 public:
  // A letter-size page at 300 dpi.
  static constexpr int WIDTH = 2550;
  static constexpr int HEIGHT = 3300;

  // Renders the one page of `stream`; an empty stream is a blank page.
  // Throws std::runtime_error that names the offset of the first byte
  // sequence the reader does not know, or of a second page.
  explicit Raster(std::string_view stream);

  // The coordinates of a raster: PCL's dots on a Letter page, as the
  // constructor above lays a page out, or the dots of the paper the page is
  // printed on, as pcl::paper_of places it, with ink only where the printer
  // prints, on the logical page.
  enum class Frame { PCL, PAPER };
  Raster(std::string_view stream, Frame frame);

  int width() const { return width_; }
  int height() const { return height_; }

  bool black(int x, int y) const;
  const std::vector<Label>& labels() const { return labels_; }
  // Whether the page ended with the printer reset.
  bool reset() const { return reset_; }

  // The bars within rows [top, bottom), left to right.
  std::vector<Bar> bars(int top, int bottom) const;

  // Writes the area (x, y, width, height) of the page as a PGM image, ink
  // black on white paper.
  void write_pgm(const std::string& path, int x, int y, int width,
                 int height) const;

 private:
  // Lays out the page's drawings in their PCL coordinates: ink only within
  // this raster's rows and columns.
  void draw(const pcl::Page& page);
  void fill(int x, int y, int width, int height, bool ink);

  Frame frame_ = Frame::PCL;
  int width_ = WIDTH;
  int height_ = HEIGHT;
  std::vector<uint8_t> ink_;
  std::vector<Label> labels_;
  bool reset_ = false;
};

}  // namespace testing_support

#endif  // TESTING_RASTER_H_

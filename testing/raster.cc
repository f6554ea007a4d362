/*
 * Turns a PCL stream into a grid of dots, one byte each, that tests can query. The constructor has
 * the page reader parse the stream, throws on a read error or a second page, and hands the single
 * page to the drawing step, which fixes the size, clears the grid and applies the drawings in
 * stream order. Bar search and image output then read the grid through one bounds-checked lookup,
 * so areas past the edge count as white.
 */
#include "testing/raster.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <variant>

namespace testing_support {

Raster::Raster(std::string_view stream) : Raster(stream, Frame::PCL) {}

Raster::Raster(std::string_view stream, Frame frame) : frame_(frame) {
  pcl::ReadResult read = pcl::read_pages(stream);
  if (read.failed)
    throw std::runtime_error("unknown PCL at " + pcl::describe(read.error));
  if (read.pages.size() > 1)
    throw std::runtime_error("a second page at offset " +
                             std::to_string(read.pages[1].offset));
  pcl::Page blank;
  draw(read.pages.empty() ? blank : read.pages[0]);
}

void Raster::draw(const pcl::Page& page) {
  pcl::Paper paper = pcl::paper_of(page);
  int dx = 0, dy = 0;
  if (frame_ == Frame::PAPER) {
    width_ = static_cast<int>(paper.width);
    height_ = static_cast<int>(paper.height);
    dx = paper.origin_x;
    dy = paper.origin_y;
  }
  // The size must be final here, since the grid is indexed as row * width_ + col.
  ink_.assign(static_cast<size_t>(width_) * height_, 0);
  for (const pcl::Drawing& drawing : page.drawings) {
    if (const auto* rect = std::get_if<pcl::FilledRect>(&drawing)) {
      int x = rect->x, y = rect->y;
      int right = x + rect->width, bottom = y + rect->height;
      // The printer prints nothing off its logical page.
      if (frame_ == Frame::PAPER) {
        // Clipping comes before the shift by dx and dy because the logical bounds are in PCL
        // coordinates. With a right bound of 2730 and dx 90, a rectangle at 2720 of width 30 keeps
        // 10 dots and lands on columns 2810 to 2819. One wholly outside gets a negative size,
        // which fills nothing.
        x = std::max(x, paper.logical.left);
        y = std::max(y, paper.logical.top);
        right = std::min(right, paper.logical.right);
        bottom = std::min(bottom, paper.logical.bottom);
      }
      fill(x + dx, y + dy, right - x, bottom - y,
           rect->fill == pcl::FillKind::BLACK);
    } else {
      const auto& text = std::get<pcl::PlacedText>(drawing);
      labels_.push_back({text.x + dx, text.y + dy, text.text});
    }
  }
  reset_ = page.reset;
}

// White fills overwrite earlier ink, so the order of calls matters.
void Raster::fill(int x, int y, int width, int height, bool ink) {
  int x0 = std::max(x, 0), x1 = std::min(x + width, width_);
  int y0 = std::max(y, 0), y1 = std::min(y + height, height_);
  for (int row = y0; row < y1; ++row)
    for (int col = x0; col < x1; ++col) ink_[row * width_ + col] = ink;
}

std::vector<Bar> find_bars(int left, int top, int right, int bottom,
                           const std::function<bool(int x, int y)>& ink) {
  std::vector<Bar> found;
  for (int x = left; x < right; ++x) {
    int first = -1, last = -1;
    for (int y = top; y < bottom; ++y) {
      if (ink(x, y)) {
        if (first < 0) first = y;
        last = y;
      }
    }
    if (first < 0) continue;
    if (!found.empty() && found.back().x + found.back().width == x) {
      Bar& bar = found.back();
      ++bar.width;
      // The end row is taken before bar.top moves, as height counts from the old top. A bar of
      // rows 70 to 85 joined by a column of rows 50 to 85 gets top 50, height 36.
      int end = std::max(bar.top + bar.height, last + 1);
      bar.top = std::min(bar.top, first);
      bar.height = end - bar.top;
    } else {
      found.push_back({x, 1, first, last - first + 1});
    }
  }
  return found;
}

bool Raster::black(int x, int y) const {
  return x >= 0 && x < width_ && y >= 0 && y < height_ && ink_[y * width_ + x];
}

std::vector<Bar> Raster::bars(int top, int bottom) const {
  return find_bars(0, top, width_, bottom,
                   [this](int x, int y) { return black(x, y); });
}

void Raster::write_pgm(const std::string& path, int x, int y, int width,
                       int height) const {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << width << " " << height << "\n255\n";
  for (int row = y; row < y + height; ++row)
    for (int col = x; col < x + width; ++col)
      out.put(black(col, row) ? static_cast<char>(0) : static_cast<char>(255));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace testing_support

#include "testing/raster.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace testing_support {
namespace {

// Reads the stream one known command at a time.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  bool done() const { return at_ == s_.size(); }
  size_t offset() const { return at_; }
  char peek() const { return s_[at_]; }
  void skip() { ++at_; }

  // Consumes `literal` if the stream continues with it.
  bool take(std::string_view literal) {
    if (s_.substr(at_, literal.size()) != literal) return false;
    at_ += literal.size();
    return true;
  }

  // Consumes a decimal value as the page layer formats it: an optional '-',
  // no leading zeros, within the signed 16-bit range.
  int number() {
    size_t start = at_;
    bool negative = take("-");
    size_t digits = at_;
    long value = 0;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') {
      value = value * 10 + (s_[at_] - '0');
      if (value > 32768) fail(start, "number out of range");
      ++at_;
    }
    if (at_ == digits) fail(start, "number expected");
    if (s_[digits] == '0' && at_ - digits > 1) fail(start, "leading zero");
    if (negative) value = -value;
    if (value > 32767) fail(start, "number out of range");
    return static_cast<int>(value);
  }

  void expect(std::string_view literal) {
    if (!take(literal)) fail(at_, "expected " + std::string(literal));
  }

  [[noreturn]] void fail(size_t where, const std::string& why) const {
    throw std::runtime_error("unknown PCL at offset " + std::to_string(where) +
                             ": " + why);
  }

 private:
  std::string_view s_;
  size_t at_ = 0;
};

}  // namespace

Raster::Raster(std::string_view stream) : ink_(WIDTH * HEIGHT, 0) {
  Reader in(stream);
  int x = 0, y = 0;
  while (!in.done()) {
    size_t start = in.offset();
    if (reset_) in.fail(start, "bytes after the printer reset");
    if (in.take("\x1b&l")) {
      in.number();
      in.expect("O");
    } else if (in.take("\x1b(s0p10h12v0s0b3T") || in.take("\x1b(8U")) {
    } else if (in.take("\x1b(s0p")) {
      if (in.number() != 10) in.fail(start, "pitch other than 10");
      in.expect("h3T");
    } else if (in.take("\x1b&a")) {
      x = in.number() * 30;
      in.expect("c");
      y = in.number() * 50;
      in.expect("R");
    } else if (in.take("\x1b*p")) {
      x = in.number();
      in.expect("x");
      y = in.number();
      in.expect("Y");
    } else if (in.take("\x1b*c")) {
      int width = in.number();
      in.expect("a");
      int height = in.number();
      in.expect("b");
      int kind = in.number();
      in.expect("P");
      if (kind != 0 && kind != 1) in.fail(start, "fill other than 0 or 1");
      fill(x, y, width, height, kind == 0);
    } else if (in.take("\x1b"
                       "E")) {
      reset_ = true;
    } else if (in.peek() >= 0x20 && in.peek() < 0x7f) {
      // Printable text: a label, set in the 10-pitch font from the cursor.
      std::string text;
      while (!in.done() && in.peek() >= 0x20 && in.peek() < 0x7f) {
        text += in.peek();
        in.skip();
      }
      labels_.push_back({x, y, text});
      x += 30 * static_cast<int>(text.size());
    } else {
      in.fail(start, "unexpected byte");
    }
  }
}

void Raster::fill(int x, int y, int width, int height, bool ink) {
  int x0 = std::max(x, 0), x1 = std::min(x + width, WIDTH);
  int y0 = std::max(y, 0), y1 = std::min(y + height, HEIGHT);
  for (int row = y0; row < y1; ++row)
    for (int col = x0; col < x1; ++col) ink_[row * WIDTH + col] = ink;
}

bool Raster::black(int x, int y) const {
  return x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT && ink_[y * WIDTH + x];
}

std::vector<Bar> Raster::bars(int top, int bottom) const {
  std::vector<Bar> found;
  for (int x = 0; x < WIDTH; ++x) {
    int first = -1, last = -1;
    for (int y = top; y < bottom; ++y) {
      if (black(x, y)) {
        if (first < 0) first = y;
        last = y;
      }
    }
    if (first < 0) continue;
    if (!found.empty() && found.back().x + found.back().width == x) {
      Bar& bar = found.back();
      ++bar.width;
      int end = std::max(bar.top + bar.height, last + 1);
      bar.top = std::min(bar.top, first);
      bar.height = end - bar.top;
    } else {
      found.push_back({x, 1, first, last - first + 1});
    }
  }
  return found;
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

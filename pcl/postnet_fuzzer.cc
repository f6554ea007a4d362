// Draws arbitrary text with draw_postnet into a captured stream and checks
// that exactly the symbols before the first stranger are drawn, left to right.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pcl/postnet.h"
#include "pcl/printer_channel.h"
#include "testing/capture_sink.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Elements per symbol, spelled out apart from the renderer's table.
int elements(char c) {
  if (c == '*' || c == '|') return 2;
  if (c >= '0' && c <= '9') return 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();

  testing_support::CaptureSink sink;
  pcl::printer_set_sink(&sink);
  int result = pcl::draw_postnet(25, 30, text.c_str());
  pcl::printer_close();
  pcl::printer_set_sink(nullptr);

  int expected_rects = 0;
  bool stranger = false;
  for (char c : text) {
    if (elements(c) < 0) {
      stranger = true;
      break;
    }
    expected_rects += elements(c);
  }
  check(result == (stranger ? 1 : 0));

  const std::string prefix = "\x1b(8U\x1b(s0p10h3T\x1b&a25c30R\x1b*p750x1500Y";
  const std::string& out = sink.captured;
  check(out.compare(0, prefix.size(), prefix) == 0);
  int rects = 0, last_x = 750;
  for (size_t at = prefix.size(); at < out.size(); ++rects) {
    int x, y, w, h, fill, used = 0;
    check(std::sscanf(out.c_str() + at, "\x1b*p%dx%dY\x1b*c%da%db%dP%n", &x, &y,
                      &w, &h, &fill, &used) == 5 &&
          used > 0);
    check(x >= last_x && x <= 32767);
    check((w == 5 && fill == 0) || (w == 8 && fill == 1));
    check((y == 1500 && h == 36) || (y == 1520 && h == 16));
    last_x = x;
    at += static_cast<size_t>(used);
  }
  check(rects == expected_rects);
  return 0;
}

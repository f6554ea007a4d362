// Draws arbitrary text with draw_code39 into a captured stream and checks
// that exactly the characters before the first stranger are drawn, each as
// ten abutting elements of 48 dots in all.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "code39/code39.h"
#include "pcl/printer_channel.h"
#include "testing/capture_sink.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The characters with a Code 39 row, spelled out apart from the table.
const std::string ACCEPTED = "$%*+,-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();

  testing_support::CaptureSink sink;
  pcl::printer_set_sink(&sink);
  int result = draw_code39(25, 30, text.c_str());
  pcl::printer_close();
  pcl::printer_set_sink(nullptr);

  size_t drawn = text.find_first_not_of(ACCEPTED);
  check(result == (drawn == std::string::npos ? 0 : 1));
  if (drawn == std::string::npos) drawn = text.size();

  const std::string prefix = "\x1b(8U\x1b(s0p10h3T\x1b&a25c30R\x1b*p750x1500Y";
  const std::string& out = sink.captured;
  check(out.compare(0, prefix.size(), prefix) == 0);
  size_t rects = 0;
  int next_x = 750, char_width = 0;
  for (size_t at = prefix.size(); at < out.size(); ++rects) {
    int x, y, w, h, fill, used = 0;
    check(std::sscanf(out.c_str() + at, "\x1b*p%dx%dY\x1b*c%da%db%dP%n", &x, &y,
                      &w, &h, &fill, &used) == 5 &&
          used > 0);
    // Each element starts where the one before it ended, until x reaches
    // the largest position and stays there.
    check(x == (next_x > 32767 ? 32767 : next_x));
    check(y == 1500 && h == 180 && (w == 3 || w == 9));
    check(fill == static_cast<int>(rects % 2));
    next_x = x + w;
    char_width += w;
    if (rects % 10 == 9) {
      check(char_width == 48 && w == 3);
      char_width = 0;
    }
    at += static_cast<size_t>(used);
  }
  check(rects == 10 * drawn);
  return 0;
}

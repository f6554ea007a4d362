// Draws arbitrary text with draw_code39 into a captured stream and checks
// that exactly the characters before the first stranger are drawn, each as
// ten abutting elements of 48 dots in all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "code39/code39.h"
#include "pcl/page_layer.h"
#include "testing/capture_sink.h"
#include "testing/code39_alphabet.h"
#include "testing/fuzz_check.h"
#include "testing/pcl_bytes.h"

namespace {

using testing_support::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();

  int result = -1;
  std::string out = testing_support::capture([&] {
    result = draw_code39(pcl::BARCODE_COLUMN, pcl::BARCODE_ROW, text.c_str());
  });

  size_t drawn = text.find_first_not_of(testing_support::CODE39_ALPHABET);
  check(result == (drawn == std::string::npos ? 0 : 1));
  if (drawn == std::string::npos) drawn = text.size();

  std::vector<testing_support::Rect> rects;
  check(testing_support::parse_drawing(out, &rects));
  int next_x = 750, char_width = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    const testing_support::Rect& r = rects[i];
    // Each element starts where the one before it ended, until x reaches
    // the largest position and stays there.
    check(r.x == (next_x > 32767 ? 32767 : next_x));
    check(r.y == 1500 && r.height == 180 && (r.width == 3 || r.width == 9));
    check(r.fill == static_cast<int>(i % 2));
    next_x = r.x + r.width;
    char_width += r.width;
    if (i % 10 == 9) {
      check(char_width == 48 && r.width == 3);
      char_width = 0;
    }
  }
  check(rects.size() == 10 * drawn);
  return 0;
}

// Draws arbitrary text with draw_postnet into a captured stream and checks
// that exactly the symbols before the first stranger are drawn, left to right.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pcl/page_layer.h"
#include "pcl/postnet.h"
#include "testing/capture_sink.h"
#include "testing/fuzz_check.h"
#include "testing/pcl_bytes.h"

namespace {

using testing_support::check;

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

  int result = -1;
  std::string out = testing_support::capture([&] {
    result =
        pcl::draw_postnet(pcl::BARCODE_COLUMN, pcl::BARCODE_ROW, text.c_str());
  });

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

  std::vector<testing_support::Rect> rects;
  check(testing_support::parse_drawing(out, &rects));
  int last_x = 750;
  for (const testing_support::Rect& r : rects) {
    check(r.x >= last_x && r.x <= 32767);
    check((r.width == 5 && r.fill == 0) || (r.width == 8 && r.fill == 1));
    check((r.y == 1500 && r.height == 36) || (r.y == 1520 && r.height == 16));
    last_x = r.x;
  }
  check(static_cast<int>(rects.size()) == expected_rects);
  return 0;
}

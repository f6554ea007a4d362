// Reads POSTNET bars off a rasterized page the way a mail sorter does: each
// bar tall or short, each five bars a digit by the weights 7-4-2-1-0.
#ifndef TESTING_POSTNET_READER_H_
#define TESTING_POSTNET_READER_H_

#include <string>
#include <string_view>
#include <vector>

#include "testing/raster.h"

namespace testing_support {

// Returns one character per bar: '1' for a tall bar of 36 dots, '0' for a
// short one of 16, '?' for any other height.
inline std::string bar_heights(const std::vector<Bar>& bars) {
  std::string kinds;
  for (const Bar& bar : bars)
    kinds += bar.height == 36 ? '1' : bar.height == 16 ? '0' : '?';
  return kinds;
}

// Decodes five bars as a digit, 7 and 4 together standing for 0. Returns -1
// unless exactly two of the five are tall.
inline int postnet_digit(std::string_view five) {
  static const int WEIGHTS[] = {7, 4, 2, 1, 0};
  if (five.size() != 5) return -1;
  int tall = 0, value = 0;
  for (int i = 0; i < 5; ++i) {
    if (five[i] == '1') {
      ++tall;
      value += WEIGHTS[i];
    } else if (five[i] != '0') {
      return -1;
    }
  }
  if (tall != 2) return -1;
  return value == 11 ? 0 : value;
}

// Decodes a framed barcode: a tall frame bar, digits, a tall frame bar.
// Returns the digits, or "?" where the bars do not read as such a code.
inline std::string read_postnet(const std::vector<Bar>& bars) {
  std::string kinds = bar_heights(bars);
  if (kinds.size() < 2 || (kinds.size() - 2) % 5 != 0 || kinds.front() != '1' ||
      kinds.back() != '1')
    return "?";
  std::string digits;
  for (size_t i = 1; i + 1 < kinds.size(); i += 5) {
    int d = postnet_digit(std::string_view(kinds).substr(i, 5));
    digits += d < 0 ? '?' : static_cast<char>('0' + d);
  }
  return digits;
}

}  // namespace testing_support

#endif  // TESTING_POSTNET_READER_H_

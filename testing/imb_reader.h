// Reads Intelligent Mail barcodes back for tests, from a rasterized page and
// from Debian's zint, an encoder written apart from ours: each as the bar
// letters F, A, D and T.
#ifndef TESTING_IMB_READER_H_
#define TESTING_IMB_READER_H_

#include <algorithm>
#include <string>
#include <vector>

#include "testing/raster.h"
#include "testing/run_program.h"

namespace testing_support {

// Reads bars as a mail sorter does: the tracker band is the rows that every
// bar inks, and a bar is F, A, D or T by whether it reaches above and below
// it.
inline std::string read_imb(const std::vector<Bar>& bars) {
  int band_top = 0, band_end = 1 << 30;
  for (const Bar& bar : bars) {
    band_top = std::max(band_top, bar.top);
    band_end = std::min(band_end, bar.top + bar.height);
  }
  std::string letters;
  for (const Bar& bar : bars) {
    bool ascends = bar.top < band_top;
    bool descends = bar.top + bar.height > band_end;
    letters += descends ? (ascends ? 'F' : 'D') : (ascends ? 'A' : 'T');
  }
  return letters;
}

// The bars that zint, at `zint`, makes of the codes. Its dump has three rows
// of hex digits, each digit four columns, the most significant first: the
// ascenders, the tracker and the descenders, with a bar on every even
// column. Returns "" when zint fails or its dump is not of that shape.
inline std::string zint_imb(const std::string& zint,
                            const std::string& tracking,
                            const std::string& routing) {
  std::string data = routing.empty() ? tracking : tracking + "-" + routing;
  RunResult r = run_tool(zint, {"-b", "USPS_IMAIL", "--dump", "-d", data});
  if (r.status != 0) return "";
  std::vector<std::string> rows;
  std::string row;
  for (char c : r.out) {
    if (c == '\n') {
      rows.push_back(row);
      row.clear();
    } else if (c != ' ') {
      int digit = c <= '9' ? c - '0' : c - 'A' + 10;
      for (int bit = 3; bit >= 0; --bit) row += (digit >> bit) & 1 ? '1' : '0';
    }
  }
  if (rows.size() != 3) return "";
  std::string bars;
  for (size_t column = 0; column < rows[1].size(); column += 2) {
    if (rows[1][column] != '1') break;
    bool ascends = rows[0][column] == '1';
    bool descends = rows[2][column] == '1';
    bars += descends ? (ascends ? 'F' : 'D') : (ascends ? 'A' : 'T');
  }
  return bars;
}

}  // namespace testing_support

#endif  // TESTING_IMB_READER_H_

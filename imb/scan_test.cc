// Prints Intelligent Mail barcodes with the built imb, rasterizes the printer
// bytes and reads the bars back: the tracker band is the rows that every bar
// inks, and a bar is F, A, D or T by whether it reaches above and below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "testing/imb_examples.h"
#include "testing/raster.h"
#include "testing/run_program.h"

namespace {

using testing_support::Bar;
using testing_support::Raster;
using testing_support::run_to_file;

void expect_reads_as_echo(const std::vector<std::string>& args) {
  SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
  auto r = run_to_file(IMB_PATH, args);
  ASSERT_EQ(0, r.status);
  ASSERT_EQ(66u, r.out.size());
  std::string echoed = r.out.substr(0, 65);

  // The barcode row at text row 30, with room above and below it.
  std::vector<Bar> bars = Raster(r.printer).bars(1400, 1600);
  ASSERT_EQ(65u, bars.size());
  int band_top = 0, band_end = 1 << 30;
  for (const Bar& bar : bars) {
    band_top = std::max(band_top, bar.top);
    band_end = std::min(band_end, bar.top + bar.height);
  }
  EXPECT_EQ(1515, band_top);
  EXPECT_EQ(14, band_end - band_top);

  std::string read;
  for (size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE(i);
    const Bar& bar = bars[i];
    EXPECT_EQ(750 + 14 * static_cast<int>(i), bar.x);
    EXPECT_EQ(6, bar.width);
    bool ascends = bar.top < band_top;
    bool descends = bar.top + bar.height > band_end;
    // Heights of 44, 29, 29 and 14 dots.
    EXPECT_EQ(ascends ? 1500 : 1515, bar.top);
    EXPECT_EQ(descends ? 1544 : 1529, bar.top + bar.height);
    read += descends ? (ascends ? 'F' : 'D') : (ascends ? 'A' : 'T');
  }
  EXPECT_EQ(echoed, read);
  EXPECT_EQ(902, bars.back().x + bars.back().width - bars.front().x);
}

TEST(ImbScanTest, PublishedExamples) {
  for (const testing_support::ImbExample& e : testing_support::IMB_EXAMPLES) {
    std::vector<std::string> args = {e.tracking};
    if (*e.routing != '\0') args.push_back(e.routing);
    expect_reads_as_echo(args);
  }
}

TEST(ImbScanTest, RandomCodes) {
  std::mt19937 random(2013);
  std::uniform_int_distribution<int> digit(0, 9);
  const size_t ROUTING_LENGTHS[] = {0, 5, 9, 11};
  for (int i = 0; i < 20; ++i) {
    std::string tracking =
        std::to_string(digit(random)) + std::to_string(digit(random) / 2);
    while (tracking.size() < 20)
      tracking += static_cast<char>('0' + digit(random));
    std::vector<std::string> args = {tracking};
    std::string routing;
    for (size_t n = ROUTING_LENGTHS[i % 4]; n > 0; --n)
      routing += static_cast<char>('0' + digit(random));
    if (!routing.empty()) args.push_back(routing);
    expect_reads_as_echo(args);
  }
}

}  // namespace

// Prints POSTNET barcodes with the built morvik, rasterizes the printer bytes
// and reads the bars back by their heights.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/postnet_reader.h"
#include "testing/raster.h"
#include "testing/run_program.h"

namespace {

using testing_support::Bar;
using testing_support::Raster;
using testing_support::read_postnet;
using testing_support::run_to_file;

// The barcode row at text row 30: y 1500, bars at most 36 dots tall.
std::vector<Bar> barcode(const std::string& printer) {
  // The band is wider than the bars on both sides, so a bar drawn somewhat too high or too low is
  // still seen at its true place.
  return Raster(printer).bars(1450, 1600);
}

void expect_reads_as_echo(const std::string& zip, const std::string& address) {
  SCOPED_TRACE(zip + " / " + address);
  auto r = run_to_file(MORVIK_PATH, {zip, address});
  // A failed ASSERT returns from this helper only, so the caller's loop still goes on to its next
  // ZIP.
  ASSERT_EQ(2, r.status);
  ASSERT_TRUE(r.out.starts_with("*") && r.out.ends_with("*\n")) << r.out;
  // Takes off the opening frame and the closing "*\n", three characters in all: "*123455*\n"
  // leaves 123455.
  std::string echoed = r.out.substr(1, r.out.size() - 3);
  std::string digits = read_postnet(barcode(r.printer));
  EXPECT_EQ(echoed, digits);
  int sum = 0;
  for (char c : digits) sum += c - '0';
  // The last digit read is a check digit that brings the sum to a multiple of ten: 1 + 2 + 3 + 4 +
  // 5 + 5 = 20. The sum is taken from the bars, not from the echo.
  EXPECT_EQ(0, sum % 10) << digits;
}

TEST(PostnetScanTest, KnownZips) {
  struct Case {
    const char* zip;
    const char* address;
  } cases[] = {
      {"12345", "1 Main Street"},
      {"00000", ""},
      {"123456", ""},
      {"1234567", ""},
      {"12345678", "9 Elm"},
      {"123456789", "Main Street"},
      {"987650432", "4417 Birch Lane"},
      {"123456789", "Apt 5, 1200 Main Street"},
      {"999999999", "99"},
  };
  for (const Case& c : cases) expect_reads_as_echo(c.zip, c.address);
}

TEST(PostnetScanTest, RandomZips) {
  // The fixed seed gives the same ZIPs on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 random(4417);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> length(5, 9);
  std::uniform_int_distribution<int> street(0, 99999);
  for (int i = 0; i < 30; ++i) {
    std::string zip;
    for (int n = length(random); n > 0; --n)
      zip += static_cast<char>('0' + digit(random));
    std::string address = i % 3 == 0
                              ? "Main Street"
                              : std::to_string(street(random)) + " Oak Road";
    expect_reads_as_echo(zip, address);
  }
}

TEST(PostnetScanTest, Geometry) {
  auto r = run_to_file(MORVIK_PATH, {"987650432", "4417 Birch Lane"});
  std::vector<Bar> bars = barcode(r.printer);
  // Twelve digits of five bars and two frame bars. The loop relies on this count for the position
  // of each bar.
  ASSERT_EQ(62u, bars.size());
  for (size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE(i);
    // A bar and the gap after it take 7 dots each, so bars start 14 apart, the last at 750 + 14 *
    // 61 = 1604.
    EXPECT_EQ(750 + 14 * static_cast<int>(i), bars[i].x);
    EXPECT_EQ(5, bars[i].width);
    EXPECT_TRUE(bars[i].height == 36 || bars[i].height == 16);
    // Tall and short bars end on the same bottom row.
    EXPECT_EQ(1535, bars[i].top + bars[i].height - 1);
  }
}

}  // namespace

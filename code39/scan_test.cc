// Prints Code 39 labels with the built VORKEL, rasterizes the printer bytes
// and reads them back with a real barcode decoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/code39_alphabet.h"
#include "testing/raster.h"
#include "testing/run_program.h"

namespace {

using testing_support::Bar;
using testing_support::Raster;
using testing_support::run_to_file;
using testing_support::run_tool;
using testing_support::TempDir;

const char* const DECODER = "/usr/bin/zbarimg";

// Prints `text` framed with '*' and returns what the decoder reads.
std::string print_and_scan(const std::string& text, const TempDir& dir) {
  auto printed = run_to_file(VORKEL_PATH, {"*" + text + "*"});
  EXPECT_EQ(2, printed.status);
  Raster page(printed.printer);
  std::string image = dir.path() + "/label.pgm";
  // The barcode with a quiet zone of a third of an inch on every side.
  int width = 48 * (static_cast<int>(text.size()) + 2);
  page.write_pgm(image, 650, 1400, width + 200, 380);
  auto scanned =
      run_tool(DECODER, {"--raw", "-q", "-Sdisable", "-Scode39.enable", image});
  EXPECT_EQ(0, scanned.status) << scanned.err;
  if (!scanned.out.empty() && scanned.out.back() == '\n')
    scanned.out.pop_back();
  return scanned.out;
}

TEST(Code39ScanTest, KnownStrings) {
  struct Case {
    std::string text;
    std::string read;
  } cases[] = {
      {"A", "A"},
      {"HELLO-42", "HELLO-42"},
      {"0123456789", "0123456789"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"$%+-./", "$%+-./"},
      // The longest text that fits across the page, framed.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"},
      // The ',' row carries the elements that a reader takes for a space.
      {"A,B", "A B"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.read, print_and_scan(c.text, dir));
  }
}

TEST(Code39ScanTest, RandomStrings) {
  // Every character of the table but the '*' that frames a symbol.
  std::string alphabet = testing_support::CODE39_ALPHABET;
  alphabet.erase(alphabet.find('*'), 1);
  std::mt19937 random(20261220);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(1, 24);
  TempDir dir;
  for (int i = 0; i < 40; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += alphabet[pick(random)];
    SCOPED_TRACE(text);
    std::string expected = text;
    for (char& c : expected)
      if (c == ',') c = ' ';
    EXPECT_EQ(expected, print_and_scan(text, dir));
  }
}

TEST(Code39ScanTest, Geometry) {
  auto printed = run_to_file(VORKEL_PATH, {"*HELLO-42*"});
  Raster page(printed.printer);
  std::vector<Bar> bars = page.bars(1400, 1800);
  ASSERT_EQ(50u, bars.size());
  for (size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(bars[i].width == 3 || bars[i].width == 9);
    EXPECT_EQ(1500, bars[i].top);
    EXPECT_EQ(180, bars[i].height);
    if (i > 0) {
      int space = bars[i].x - (bars[i - 1].x + bars[i - 1].width);
      EXPECT_TRUE(space == 3 || space == 9) << space;
    }
  }
  EXPECT_EQ(750, bars.front().x);
  // Ten characters of 48 dots, less the last white gap of 3.
  EXPECT_EQ(750 + 480 - 3, bars.back().x + bars.back().width);
}

}  // namespace

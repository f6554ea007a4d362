#include "testing/raster.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace testing_support {
namespace {

TEST(RasterTest, DrawsAndErasesRectangles) {
  Raster page(
      "\x1b&l0O\x1b(s0p10h12v0s0b3T\x1b(8U\x1b(s0p10h3T\x1b&a25c30R"
      "\x1b*p750x1500Y\x1b*p100x200Y\x1b*c10a20b0P"
      "\x1b*p105x210Y\x1b*c2a2b1P\x1b"
      "E");
  EXPECT_TRUE(page.black(100, 200));
  EXPECT_TRUE(page.black(109, 219));
  EXPECT_FALSE(page.black(110, 200));
  EXPECT_FALSE(page.black(100, 220));
  EXPECT_FALSE(page.black(105, 210));
  EXPECT_FALSE(page.black(106, 211));
  EXPECT_TRUE(page.black(107, 212));
  EXPECT_TRUE(page.reset());
}

TEST(RasterTest, FindsBarsAndLabels) {
  Raster page(
      "\x1b*p300x400Y0=\x1b*p10x50Y\x1b*c5a36b0P\x1b*p17x70Y\x1b*c8a16b1P"
      "\x1b*p24x70Y\x1b*c5a16b0P");
  ASSERT_EQ(1u, page.labels().size());
  EXPECT_EQ(300, page.labels()[0].x);
  EXPECT_EQ(400, page.labels()[0].y);
  EXPECT_EQ("0=", page.labels()[0].text);
  auto bars = page.bars(0, 100);
  ASSERT_EQ(2u, bars.size());
  EXPECT_EQ(10, bars[0].x);
  EXPECT_EQ(5, bars[0].width);
  EXPECT_EQ(50, bars[0].top);
  EXPECT_EQ(36, bars[0].height);
  EXPECT_EQ(24, bars[1].x);
  EXPECT_EQ(70, bars[1].top);
  EXPECT_EQ(16, bars[1].height);
  EXPECT_FALSE(page.reset());
}

TEST(RasterTest, RejectsWhatThePageLayerNeverSends) {
  const char* streams[] = {
      "\x1b*p10x10Y\x1b*c5a5b2P",  // a fill pattern
      "\x1b*p010x10Y",             // a leading zero
      "\x1b*p10x10y",              // a lower-case terminator
      "\x1b*p40000x10Y",           // beyond 16 bits
      "\x1b&l0o",                  // unterminated orientation
      "\x1b(s1p10h3T",             // proportional spacing
      "\x1b(s0p12h3T",             // another pitch
      "\x1b%-12345X",              // a job command
      "\r\n",                      // control characters
      "\x80",                      // bytes above 127
      "\x1b"
      "E\x1b*p1x1Y",  // anything after the reset
      "\x1b*c5a",     // a truncated command
  };
  for (const char* s : streams) {
    SCOPED_TRACE(s);
    EXPECT_THROW(Raster{s}, std::runtime_error);
  }
}

TEST(RasterTest, ErrorsNameTheOffsetAndTheBytes) {
  struct Case {
    const char* stream;
    const char* message;
  } cases[] = {
      {"\x1b*p10x10Y\x1b%-12345X",
       "unknown PCL at offset 9: unknown bytes \"\\x1b%-12345X\""},
      {"\x1b"
       "E\x1b*p1x1Y",
       "a second page at offset 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    try {
      Raster page(c.stream);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(c.message), e.what());
    }
  }
}

// On the paper, a No. 10 envelope lies across, PCL's origin a fifth of an
// inch inside its left edge and, with the top margin at zero, at its top
// edge, moved by the offset registration; ink off the logical page is cut.
TEST(RasterTest, DrawsOnThePaper) {
  Raster page(
      "\x1b&l81A\x1b&l1O\x1b&l0E\x1b&l72U\x1b(0N\x1b*p10x20Y\x1b*c5a5b0P"
      "\x1b*p2720x30Y\x1b*c30a5b0P\x1b*p1x2Y\xe9",
      Raster::Frame::PAPER);
  EXPECT_EQ(2850, page.width());
  EXPECT_EQ(1237, page.height());
  EXPECT_FALSE(page.black(99, 20));
  EXPECT_TRUE(page.black(100, 20));
  EXPECT_TRUE(page.black(104, 24));
  EXPECT_FALSE(page.black(105, 24));
  // The logical page ends 2730 dots from the origin.
  EXPECT_TRUE(page.black(2819, 30));
  EXPECT_FALSE(page.black(2820, 30));
  ASSERT_EQ(1u, page.labels().size());
  EXPECT_EQ(91, page.labels()[0].x);
  EXPECT_EQ(2, page.labels()[0].y);
}

TEST(RasterTest, EmptyStreamIsABlankPage) {
  Raster page("");
  EXPECT_TRUE(page.bars(0, Raster::HEIGHT).empty());
  EXPECT_TRUE(page.labels().empty());
  EXPECT_FALSE(page.reset());
}

}  // namespace
}  // namespace testing_support

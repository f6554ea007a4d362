/*
 * Compares the bytes that one chart line or the whole chart sends, gathered in memory, with exact
 * strings, lengths and counts.
 */
#include "symchart/chart.h"

#include <string>

#include "testing/capture_test.h"

namespace {

using testing_support::count;

using ChartTest = testing_support::CaptureTest;

TEST_F(ChartTest, LineOfTheDigitZero) {
  EXPECT_EQ(0, draw_chart_line(10, 8, "0"));
  // Zero is 11000: tall bars run 36 dots down from y 400, short ones 16 from 420, so both kinds
  // end at 436.
  EXPECT_EQ(
      "\x1b(8U\x1b(s0p10h3T\x1b&a10c8R\x1b*p300x400Y"
      "0="
      "\x1b(8U\x1b(s0p10h3T\x1b&a12c8R\x1b*p360x400Y"
      "\x1b*p360x400Y\x1b*c5a36b0P\x1b*p367x420Y\x1b*c8a16b1P"
      "\x1b*p374x400Y\x1b*c5a36b0P\x1b*p381x420Y\x1b*c8a16b1P"
      "\x1b*p388x420Y\x1b*c5a16b0P\x1b*p395x420Y\x1b*c8a16b1P"
      "\x1b*p402x420Y\x1b*c5a16b0P\x1b*p409x420Y\x1b*c8a16b1P"
      "\x1b*p416x420Y\x1b*c5a16b0P\x1b*p423x420Y\x1b*c8a16b1P",
      captured());
}

// The length depends on the digits in the coordinates: from row 18 to row 20, twelve y values
// reach 1000, which adds 12 bytes to 280.
TEST_F(ChartTest, LineLengths) {
  struct Case {
    int16_t row;
    const char* symbol;
    size_t bytes;
  } cases[] = {
      {6, "*", 110},  {8, "0", 278},  {10, "1", 280}, {18, "5", 280},
      {20, "6", 292}, {26, "9", 292}, {28, "|", 116},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    clear();
    EXPECT_EQ(0, draw_chart_line(CHART_COLUMN, c.row, c.symbol));
    EXPECT_EQ(c.bytes, captured().size());
  }
}

TEST_F(ChartTest, CharacterWithoutPattern) {
  // The label and the cursor move are sent before the renderer returns 1.
  EXPECT_EQ(1, draw_chart_line(10, 8, "A"));
  EXPECT_EQ(
      "\x1b(8U\x1b(s0p10h3T\x1b&a10c8R\x1b*p300x400Y"
      "A="
      "\x1b(8U\x1b(s0p10h3T\x1b&a12c8R\x1b*p360x400Y",
      captured());
}

TEST_F(ChartTest, WholeChart) {
  draw_chart();
  EXPECT_EQ(3072u, captured().size());
  EXPECT_EQ(12, count(captured(), "="));
  // Two fills a bar: one bar each for * and |, five for a digit.
  EXPECT_EQ(2 * 2 + 10 * 10, count(captured(), "P"));
}

}  // namespace

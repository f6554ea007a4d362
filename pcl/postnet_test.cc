/*
 * Checks the printer commands that draw_postnet writes for a given text. Every test draws from the
 * same cell, whose corner is dot (750, 1500), then reads the captured stream as exact bytes or as
 * counts of commands. Output builds up from one draw to the next, so a test that draws more than
 * once clears it in between.
 */
#include "pcl/postnet.h"

#include <string>

#include "pcl/page_layer.h"
#include "testing/capture_test.h"
#include "testing/pcl_bytes.h"

namespace pcl {
namespace {

using testing_support::count;
using testing_support::POSITION_25_30;

class PostnetTest : public testing_support::CaptureTest {
 protected:
  int draw(const char* text) {
    return draw_postnet(BARCODE_COLUMN, BARCODE_ROW, text);
  }
  // A rectangle command ends in P and a position command in Y, so this counts the elements drawn,
  // gaps included.
  int rectangles() const { return count(captured(), "P"); }
};

// Two frame bars of 2 elements and a digit of 10 make 14 rectangles, so x runs from 750 to 750 +
// 13 * 7 = 841.
TEST_F(PostnetTest, FrameAndOneDigit) {
  EXPECT_EQ(0, draw("*1*"));
  EXPECT_EQ(POSITION_25_30 +
                "\x1b*p750x1500Y\x1b*c5a36b0P"
                "\x1b*p757x1520Y\x1b*c8a16b1P"
                "\x1b*p764x1520Y\x1b*c5a16b0P"
                "\x1b*p771x1520Y\x1b*c8a16b1P"
                "\x1b*p778x1520Y\x1b*c5a16b0P"
                "\x1b*p785x1520Y\x1b*c8a16b1P"
                "\x1b*p792x1520Y\x1b*c5a16b0P"
                "\x1b*p799x1520Y\x1b*c8a16b1P"
                "\x1b*p806x1500Y\x1b*c5a36b0P"
                "\x1b*p813x1520Y\x1b*c8a16b1P"
                "\x1b*p820x1500Y\x1b*c5a36b0P"
                "\x1b*p827x1520Y\x1b*c8a16b1P"
                "\x1b*p834x1500Y\x1b*c5a36b0P"
                "\x1b*p841x1520Y\x1b*c8a16b1P",
            captured());
}

TEST_F(PostnetTest, StopsAtFirstCharacterWithoutSymbol) {
  struct Case {
    const char* text;
    int result;
    int rectangles;
  } cases[] = {
      {"", 0, 0},
      {"a", 1, 0},
      {" 1", 1, 0},
      {"*12a4*", 1, 22},
      {"**", 0, 4},
      {"||", 0, 4},
      {"0123456789", 0, 100},
      {"1\xb1", 1, 10},  // A byte above 127 is outside the table too.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    clear();
    EXPECT_EQ(c.result, draw(c.text));
    // The positioning always goes out, whatever the first character is.
    EXPECT_EQ(0u, captured().find(POSITION_25_30));
    EXPECT_EQ(c.rectangles, rectangles());
  }
}

TEST_F(PostnetTest, BothFrameCharactersAreOneFullBar) {
  draw("|");
  std::string bar = captured();
  clear();
  draw("*");
  EXPECT_EQ(bar, captured());
  // Equality alone would also hold if both draws wrote nothing.
  EXPECT_NE(std::string::npos, bar.find("\x1b*p750x1500Y\x1b*c5a36b0P"));
}

TEST_F(PostnetTest, DeliveryPointBarcode) {
  EXPECT_EQ(0, draw("*987650432178*"));
  // 12 digits of 10 elements and 2 frame characters of 2.
  EXPECT_EQ(124, rectangles());
  EXPECT_EQ(62, count(captured(), "b0P"));
  EXPECT_EQ(62, count(captured(), "b1P"));
  // The closing frame bar and its gap are the last two elements.
  EXPECT_TRUE(captured().ends_with(
      "\x1b*p1604x1500Y\x1b*c5a36b0P\x1b*p1611x1520Y\x1b*c8a16b1P"));
}

TEST_F(PostnetTest, RunningXStopsAtTheEdgeOfTheRange) {
  // 4680 elements from column 25 carry x past 32767, where it must stay
  // rather than wrap back onto the page.
  std::string text(468, '0');
  EXPECT_EQ(0, draw_postnet(BARCODE_COLUMN, BARCODE_ROW, text.c_str()));
  EXPECT_EQ(0, count(captured(), "*p-"));
  // Element 4574, counted from 0, would be the first at 32768, so the last 106 elements all share
  // x 32767.
  EXPECT_TRUE(captured().ends_with("\x1b*p32767x1520Y\x1b*c8a16b1P"));
}

}  // namespace
}  // namespace pcl

/*
 * Checks the Code 39 renderer by capturing the printer commands it emits for a text and comparing
 * them with commands worked out by hand or parsed back into rectangles. The fixture draws at one
 * fixed cell, dot x 750 and y 1500, so expected positions can be written as plain numbers. The
 * cases cover exact output, rejected characters, each nonzero byte value, the right edge of the
 * page and the limit of 16-bit positions.
 */
#include "code39/code39.h"

#include <algorithm>
#include <string>
#include <vector>

#include "pcl/page_layer.h"
#include "testing/capture_test.h"
#include "testing/code39_alphabet.h"
#include "testing/pcl_bytes.h"

namespace {

using testing_support::count;
using testing_support::POSITION_25_30;
using testing_support::Rect;

using testing_support::CODE39_ALPHABET;

class Code39Test : public testing_support::CaptureTest {
 protected:
  // Clears the capture first, so each call leaves just its own drawing to inspect and can be
  // repeated in a loop.
  int draw(const std::string& text) {
    clear();
    return draw_code39(pcl::BARCODE_COLUMN, pcl::BARCODE_ROW, text.c_str());
  }
  // Each rectangle command ends in a capital P and position commands end in Y, so counting P
  // counts rectangles.
  int rectangles() const { return count(captured(), "P"); }
};

// Formats the rectangle command of one element at row 1500.
std::string rect(int x, int width, int fill) {
  char command[64];
  snprintf(command, sizeof command, "\x1b*p%dx1500Y\x1b*c%da180b%dP", x, width,
           fill);
  return command;
}

TEST_F(Code39Test, StartLetterStop) {
  // Element widths of '*', 'A', '*': bars at even places, spaces at odd ones.
  const int widths[] = {3, 9, 3, 3, 9, 3, 9, 3, 3, 3,  //
                        9, 3, 3, 3, 3, 9, 3, 3, 9, 3,  //
                        3, 9, 3, 3, 9, 3, 9, 3, 3, 3};
  std::string expected = POSITION_25_30;
  int x = 750;
  for (int i = 0; i < 30; ++i) {
    expected += rect(x, widths[i], i % 2);
    x += widths[i];
  }
  EXPECT_EQ(0, draw("*A*"));
  EXPECT_EQ(expected, captured());
  // Three characters of 48 dots: 750 + 144 = 894, so the closing gap, 3 dots wide, starts at 891.
  EXPECT_EQ(894, x);
  EXPECT_TRUE(captured().ends_with("\x1b*p891x1500Y\x1b*c3a180b1P"));
}

TEST_F(Code39Test, CommaCarriesTheSpacePattern) {
  EXPECT_EQ(0, draw(","));
  EXPECT_EQ(POSITION_25_30 + rect(750, 3, 0) + rect(753, 9, 1) +
                rect(762, 9, 0) + rect(771, 3, 1) + rect(774, 3, 0) +
                rect(777, 3, 1) + rect(780, 9, 0) + rect(789, 3, 1) +
                rect(792, 3, 0) + rect(795, 3, 1),
            captured());
}

TEST_F(Code39Test, StopsAtTheFirstCharacterWithoutARow) {
  struct Case {
    std::string text;
    int result;
    int rectangles;
  } cases[] = {
      {"", 0, 0},       {"A", 0, 10},           {"a", 1, 0},
      {" ", 1, 0},      {"*a*", 1, 10},         {"AB?CD", 1, 20},
      {"*A*B*", 0, 50}, {"HELLO WORLD", 1, 50}, {"12\x80", 1, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.result, draw(c.text));
    // The move to the cell comes before the first character is looked up, so even an empty or
    // rejected text emits it.
    EXPECT_EQ(0u, captured().find(POSITION_25_30));
    EXPECT_EQ(c.rectangles, rectangles());
  }
}

TEST_F(Code39Test, EveryByteValue) {
  // Starts at 1 because a zero byte would end the C string and draw nothing.
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    bool accepted =
        CODE39_ALPHABET.find(static_cast<char>(b)) != std::string::npos;
    EXPECT_EQ(accepted, code39_drawable(std::string(1, static_cast<char>(b))));
    EXPECT_EQ(accepted ? 0 : 1, draw(std::string(1, static_cast<char>(b))));
    EXPECT_EQ(accepted ? 10 : 0, rectangles());
    if (accepted) {
      // Three wide and seven narrow elements: every character is 48 dots,
      // and it ends with its narrow white gap.
      EXPECT_EQ(3, count(captured(), "c9a"));
      EXPECT_EQ(7, count(captured(), "c3a"));
      EXPECT_TRUE(captured().ends_with("\x1b*p795x1500Y\x1b*c3a180b1P"));
    }
  }
}

// The logical page ends at x 2400, where a printer clips: the characters
// of 34 fit from column 25, gaps and all, and of 35 the last bar runs past.
TEST_F(Code39Test, ThirtyFourCharactersFitAcrossThePage) {
  // (2400 - 750) / 48 rounds down to 34. That many end at 2382; with 35 the last bar ends at 2427,
  // before its gap.
  EXPECT_EQ(34, code39_max_length(pcl::BARCODE_COLUMN));
  for (char c : CODE39_ALPHABET) {
    for (int length : {34, 35}) {
      SCOPED_TRACE(std::string(1, c) + " " + std::to_string(length));
      ASSERT_EQ(0, draw(std::string(static_cast<size_t>(length), c)));
      std::vector<Rect> rects;
      ASSERT_TRUE(testing_support::parse_drawing(captured(), &rects));
      int all_end = 0, black_end = 0;
      for (const Rect& r : rects) {
        all_end = std::max(all_end, r.x + r.width);
        if (r.fill == 0) black_end = std::max(black_end, r.x + r.width);
      }
      if (length == 34)
        EXPECT_LE(all_end, 2400);
      else
        EXPECT_GT(black_end, 2400);
    }
  }
}

TEST_F(Code39Test, RunningXStopsAtTheEdgeOfTheRange) {
  // 700 characters of 48 dots each carry x from 750 past 32767.
  std::string text(700, 'W');
  // 750 + 700 * 48 is 34350, so x must stay at 32767 rather than wrap to a negative position.
  EXPECT_EQ(0, draw(text));
  EXPECT_EQ(7000, rectangles());
  EXPECT_EQ(0, count(captured(), "*p-"));
  EXPECT_TRUE(captured().ends_with("\x1b*p32767x1500Y\x1b*c3a180b1P"));
}

}  // namespace

// Follows known codes through each step of the encoder, and checks the
// character tables and the reasons the encoder gives for refusing a code.
#include "imb/encoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>

#include "testing/imb_examples.h"

namespace {

using testing_support::IMB_EXAMPLES;
using testing_support::ImbExample;

TEST(ImbEncoderTest, PublishedExamples) {
  for (const ImbExample& e : IMB_EXAMPLES) {
    SCOPED_TRACE(std::string(e.tracking) + " " + e.routing);
    EXPECT_EQ("", check_imb(e.tracking, e.routing));
    EXPECT_EQ(e.bars, encode_imb(e.tracking, e.routing));
  }
}

// The fourth example through each step on its own, so that a failure names
// the step that broke.
TEST(ImbEncoderTest, FourthExampleStepByStep) {
  ImbValue value = imb_value(IMB_EXAMPLES[3].tracking, IMB_EXAMPLES[3].routing);
  std::array<uint8_t, IMB_VALUE_BYTES> bytes = {0x01, 0x69, 0x07, 0xB2, 0xA2,
                                                0x4A, 0xBC, 0x16, 0xA2, 0xE5,
                                                0xC0, 0x04, 0xB1};
  EXPECT_EQ(bytes, imb_value_bytes(value));

  uint16_t frame_check = imb_frame_check(value);
  EXPECT_EQ(0x751, frame_check);

  ImbCodewords codewords = {673, 787, 607, 1022, 861, 19, 816, 1294, 35, 602};
  EXPECT_EQ(codewords, imb_codewords(value, frame_check));

  ImbCharacters characters = {0x1234, 0x085C, 0x08E4, 0x0B06, 0x1922,
                              0x1740, 0x0839, 0x1200, 0x0DC0, 0x04D4};
  EXPECT_EQ(characters, imb_characters(codewords));

  ImbCharacters inverted = {0x0DCB, 0x085C, 0x08E4, 0x0B06, 0x06DD,
                            0x1740, 0x17C6, 0x1200, 0x123F, 0x1B2B};
  EXPECT_EQ(inverted, imb_invert(characters, frame_check));

  EXPECT_EQ(IMB_EXAMPLES[3].bars, imb_bars(inverted));
}

// A tracking value of 636 times c, without a routing code, makes codeword I
// c and J 0: here the last codeword of table I and the first and last of
// table II.
TEST(ImbEncoderTest, CodewordsAtTheEndsOfTheTables) {
  struct Case {
    const char* tracking;
    uint16_t codeword;
    uint16_t character;
  } cases[] = {
      {"00000000000000817896", 1286, 0x01F0},
      {"00000000000000818532", 1287, 0x0003},
      {"00000000000000867504", 1364, 0x00A0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codeword);
    ImbValue value = imb_value(c.tracking, "");
    ImbCodewords codewords = imb_codewords(value, imb_frame_check(value));
    EXPECT_EQ(c.codeword, codewords[8]);
    EXPECT_EQ(0, codewords[9]);
    EXPECT_EQ(c.character, imb_characters(codewords)[8]);
  }
}

TEST(ImbEncoderTest, FrameCheckOfZero) { EXPECT_EQ(0x6E0, imb_frame_check(0)); }

// Each routing length starts its own range just above the longest value of
// the shorter ones; the tracking code multiplies it by 10 * 5 * 10^18.
TEST(ImbEncoderTest, RoutingRanges) {
  const ImbValue TRACKING_RANGE =
      static_cast<ImbValue>(5000000000000000000ULL) * 10;
  struct Case {
    const char* routing;
    uint64_t value;
  } cases[] = {
      {"", 0},
      {"00000", 1},
      {"99999", 100000},
      {"000000000", 100001},
      {"999999999", 1000100000},
      {"00000000000", 1000100001},
      {"99999999999", 101000100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routing);
    EXPECT_TRUE(imb_value("00000000000000000000", c.routing) ==
                c.value * TRACKING_RANGE);
  }
  // The second digit weighs 10^18 and the first five times as much.
  EXPECT_TRUE(imb_value("10000000000000000000", "") ==
              static_cast<ImbValue>(5000000000000000000ULL));
  EXPECT_TRUE(imb_value("01000000000000000000", "") ==
              static_cast<ImbValue>(1000000000000000000ULL));
  EXPECT_TRUE(imb_value("94999999999999999999", "99999999999") + 1 ==
              101000100001 * TRACKING_RANGE);
  // The largest value needs all 102 bits that the check runs over.
  ImbValue largest = imb_value("94999999999999999999", "99999999999");
  EXPECT_TRUE(largest >> 101 == 1);
}

TEST(ImbEncoderTest, Tables) {
  struct Entry {
    int index;
    uint16_t character;
  };
  for (Entry e : {Entry{0, 0x001F}, {1, 0x1F00}, {673, 0x1234}, {1286, 0x01F0}})
    EXPECT_EQ(e.character, ImbTableI[static_cast<size_t>(e.index)])
        << "table I " << e.index;
  for (Entry e : {Entry{0, 0x0003}, {1, 0x1800}, {7, 0x1200}, {77, 0x00A0}})
    EXPECT_EQ(e.character, ImbTableII[static_cast<size_t>(e.index)])
        << "table II " << e.index;

  // Every 13-bit character with 5 or 2 bits set appears exactly once, so that
  // a reader can turn each back into its codeword.
  std::set<uint16_t> seen;
  for (uint16_t c : ImbTableI) {
    EXPECT_EQ(5, std::popcount(c)) << c;
    EXPECT_LT(c, 1 << 13);
    seen.insert(c);
  }
  for (uint16_t c : ImbTableII) {
    EXPECT_EQ(2, std::popcount(c)) << c;
    EXPECT_LT(c, 1 << 13);
    seen.insert(c);
  }
  EXPECT_EQ(1287u + 78u, seen.size());
}

TEST(ImbEncoderTest, Checks) {
  const std::string tracking = "01234567094987654321";
  struct Case {
    std::string tracking;
    std::string routing;
    std::string problem;
  } cases[] = {
      {tracking, "", ""},
      {tracking, "01234", ""},
      {tracking, "012345678", ""},
      {tracking, "01234567891", ""},
      {"04999999999999999999", "", ""},
      {"0123456709498765432", "", "tracking code: 19 digits, need 20"},
      {tracking + "1", "", "tracking code: 21 digits, need 20"},
      {"", "", "tracking code: 0 digits, need 20"},
      {"1", "", "tracking code: 1 digit, need 20"},
      {"07234567094987654321", "",
       "tracking code: second digit 7, must be 0-4"},
      {"05234567094987654321", "",
       "tracking code: second digit 5, must be 0-4"},
      {"0123456709498765432X", "", "tracking code: 'X' is not a digit"},
      {"01234-67094987654321", "", "tracking code: '-' is not a digit"},
      {" 1234567094987654321", "", "tracking code: ' ' is not a digit"},
      {"0123456709498765432\n", "", "tracking code: '\\x0a' is not a digit"},
      {"0123456709498765432\xff", "", "tracking code: '\\xff' is not a digit"},
      {"'", "", "tracking code: '\\x27' is not a digit"},
      {"\\", "", "tracking code: '\\x5c' is not a digit"},
      {std::string("0123456709498765432\0", 20), "",
       "tracking code: '\\x00' is not a digit"},
      // A non-digit is reported before the length, the length before the
      // second digit, and the tracking code before the routing code.
      {"97X", "", "tracking code: 'X' is not a digit"},
      {"97", "", "tracking code: 2 digits, need 20"},
      {"07234567094987654321", "1",
       "tracking code: second digit 7, must be 0-4"},
      {"1", "B", "tracking code: 1 digit, need 20"},
      {tracking, "0123456", "routing code: 7 digits, need 0, 5, 9 or 11"},
      {tracking, "1", "routing code: 1 digit, need 0, 5, 9 or 11"},
      {tracking, "0123456789", "routing code: 10 digits, need 0, 5, 9 or 11"},
      {tracking, "012345678912", "routing code: 12 digits, need 0, 5, 9 or 11"},
      {tracking, "01B34", "routing code: 'B' is not a digit"},
      {tracking, "B", "routing code: 'B' is not a digit"},
      {tracking, "12345-6789", "routing code: '-' is not a digit"},
      {tracking, " ", "routing code: ' ' is not a digit"},
      {tracking, "\xef\xbc\x91", "routing code: '\\xef' is not a digit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tracking + " / " + c.routing);
    EXPECT_EQ(c.problem, check_imb(c.tracking, c.routing));
  }
}

}  // namespace

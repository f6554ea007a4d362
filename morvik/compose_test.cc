#include "morvik/compose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pcl/page_layer.h"
#include "pcl/postnet.h"
#include "testing/capture_sink.h"

namespace {

TEST(ComposeTest, FramedStrings) {
  struct Case {
    const char* zip;
    const char* address;
    const char* framed;
  } cases[] = {
      {"987650432", "4417 Birch Lane", "*987650432178*"},
      {"987650432", "4417", "*987650432178*"},
      {"12345", "4417 Birch Lane", "*123455*"},
      {"123456789", "1 Main Street", "*123456789014*"},
      {"123456789", "Main Street", "*1234567895*"},
      {"123456789", "", "*1234567895*"},
      {"123456789", "100 Main Street", "*123456789005*"},
      {"123456789", "123456 Main Street", "*123456789564*"},
      {"123456789", "Apt 5, 1200 Main Street", "*123456789050*"},
      {"123456789", "99999999999999999999999999999999917", "*123456789177*"},
      {"123456", "1 Main Street", "*1234569*"},
      {"12345678", "1 Main Street", "*123456784*"},
      {"00000", "", "*000000*"},
      {"12345 6789", "", "*123455*"},
      {"1234\t", "", "*1234\t19*"},
      {"12345-678", "1 Main Street", "*12345-678016*"},
      {"1234A", "", "*1234A3*"},
      {"**1**", "", "***1**13*"},
      {"*********", "1 Main Street", "**********0113*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zip);
    std::string zip = c.zip;
    char framed[FRAMED_SIZE + 1];
    std::memset(framed, '#', sizeof framed);
    ASSERT_EQ(0, compose_postnet_string(zip.data(), framed, c.address));
    EXPECT_STREQ(c.framed, framed);
    // Nothing is written past the room the string needs.
    EXPECT_EQ('#', framed[FRAMED_SIZE]);
  }
}

TEST(ComposeTest, RejectsTheWrongLengthAndLeavesFramedAlone) {
  const char* zips[] = {"",       "1234",       "12345-6789",
                        " 12345", "1234567890", "1234 56789"};
  for (const char* z : zips) {
    SCOPED_TRACE(z);
    std::string zip = z;
    char framed[FRAMED_SIZE] = "untouched";
    EXPECT_EQ(1, compose_postnet_string(zip.data(), framed, "1 Main Street"));
    EXPECT_STREQ("untouched", framed);
  }
}

// The framed string of a ZIP of digits, worked out by hand: the check digit
// brings the digit sum to a multiple of 10.
std::string framed_digits(const std::string& digits) {
  int sum = 0;
  for (char c : digits) sum += c - '0';
  return "*" + digits + std::to_string((10 - sum % 10) % 10) + "*";
}

// Every byte as the ZIP's last character and before the address's number,
// through the composition and then the POSTNET renderer, as morvik draws a
// piece.
TEST(ComposeTest, EveryByteInTheZipAndTheAddress) {
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    char c = static_cast<char>(b);
    std::string zip = std::string("1234") + c;
    char framed[FRAMED_SIZE];
    int composed = compose_postnet_string(zip.data(), framed, "");
    bool digit = c >= '0' && c <= '9';
    if (c == ' ') {
      // Cut at the space, the ZIP is too short.
      EXPECT_EQ(1, composed);
      continue;
    }
    ASSERT_EQ(0, composed);
    int drawn = -1;
    std::string bars = testing_support::capture([&] {
      drawn = pcl::draw_postnet(pcl::BARCODE_COLUMN, pcl::BARCODE_ROW, framed);
    });
    if (digit) {
      EXPECT_STREQ(framed_digits(zip).c_str(), framed);
      EXPECT_EQ(0, drawn);
    } else if (c == '*' || c == '|') {
      // Frame characters have bars too, and count by their codes.
      EXPECT_STREQ(c == '*' ? "*1234*6*" : "*1234|4*", framed);
      EXPECT_EQ(0, drawn);
    } else {
      // The opening frame bar and four digits are drawn before it.
      EXPECT_EQ(1, drawn);
      EXPECT_EQ(42, testing_support::count(bars, "P"));
    }

    // Only the first run of digits counts: a digit here joins the '5'.
    std::string nine = "123456789";
    std::string address = std::string(1, c) + "5";
    ASSERT_EQ(0, compose_postnet_string(nine.data(), framed, address.c_str()));
    EXPECT_STREQ(framed_digits(nine + (digit ? c : '0') + "5").c_str(), framed);
  }
}

TEST(ComposeTest, CutsTheZipInPlaceAtItsFirstSpace) {
  char zip[] = "12345 6789 0";
  char framed[FRAMED_SIZE];
  compose_postnet_string(zip, framed, "");
  EXPECT_STREQ("12345", zip);
  EXPECT_STREQ("6789 0", zip + 6);
}

}  // namespace

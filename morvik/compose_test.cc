#include "morvik/compose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

TEST(ComposeTest, CutsTheZipInPlaceAtItsFirstSpace) {
  char zip[] = "12345 6789 0";
  char framed[FRAMED_SIZE];
  compose_postnet_string(zip, framed, "");
  EXPECT_STREQ("12345", zip);
  EXPECT_STREQ("6789 0", zip + 6);
}

}  // namespace

/*
 * Runs printable over a table of names and compares each result with the text expected on screen.
 */
#include "pcl/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableTest, EscapesControlBytesAndBackslashes) {
  struct Case {
    // A std::string, not a char pointer, so that a name can hold a NUL, as the five-byte one does.
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"labels.pcl", "labels.pcl"},
      {"two\nlines", "two\\x0alines"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[2J", "\\x1b[2J"},
      {"del\x7f", "del\\x7f"},
      {"back\\x0a", "back\\\\x0a"},
      {"Jos\xc3\xa9 \xff", "Jos\xc3\xa9 \xff"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(pcl::printable(c.name), c.shown);
  }
}

}  // namespace

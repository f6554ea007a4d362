/*
 * Checks the two conversions of address text against tables of input and expected output. Each
 * test walks its table under a trace that helps to tell which row failed, and no row depends on
 * another. Bytes past ASCII are written as hex escapes: UTF-8 going into to_latin1, Latin 1 going
 * into mail_capitals.
 */
#include "mailing/text.h"

#include <gtest/gtest.h>

#include <string>

namespace mailing {
namespace {

// Some literals are split after an escape because a hex escape takes in every hex digit that
// follows: unsplit, \xb1 and the e of "ez" would be read as one number. The row with a NUL byte
// gives its length, since a string built from the literal alone would end at the A.
TEST(TextTest, ToLatin1) {
  struct Case {
    std::string utf8;
    std::string latin1;
    std::string why;
  } cases[] = {
      {"Main St", "Main St", ""},
      {"Jos\xc3\xa9 N\xc3\xba\xc3\xb1"
       "ez",
       "Jos\xe9 N\xfa\xf1"
       "ez",
       ""},
      {"\xc3\xbf\xc2\xa0", "\xff\xa0", ""},
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba",
       "", "holds U+0141, which is not in Latin 1"},
      {"\xe2\x82\xac 5", "", "holds U+20AC, which is not in Latin 1"},
      {"\xf0\x9f\x93\xab", "", "holds U+1F4EB, which is not in Latin 1"},
      {"A\x1b"
       "E",
       "", "holds a control character (\\x1b)"},
      {"A\rB", "", "holds a control character (\\x0d)"},
      {"A\nB", "", "holds a control character (\\x0a)"},
      {"A\tB", "", "holds a control character (\\x09)"},
      {std::string("A\0B", 3), "", "holds a control character (\\x00)"},
      {"A\x7f", "", "holds a control character (\\x7f)"},
      // C1 controls, which Latin 1 leaves to the printer to obey.
      {"A\xc2\x85", "", "holds a control character (U+0085)"},
      {"\xc2\x9b"
       "2J",
       "", "holds a control character (U+009B)"},
      // Not UTF-8: Latin 1 itself, overlong forms, surrogates, a cut end.
      {"Jos\xe9", "",
       "holds byte \\xe9, which is not UTF-8 (save the list as "
       "UTF-8)"},
      {"\xc0\x9b", "",
       "holds byte \\xc0, which is not UTF-8 (save the list "
       "as UTF-8)"},
      {"\xe0\x80\x9b", "",
       "holds byte \\xe0, which is not UTF-8 (save the "
       "list as UTF-8)"},
      {"\xed\xa0\x80", "",
       "holds byte \\xed, which is not UTF-8 (save the "
       "list as UTF-8)"},
      {"\xf4\x90\x80\x80", "",
       "holds byte \\xf4, which is not UTF-8 (save "
       "the list as UTF-8)"},
      {"\xc3", "",
       "holds byte \\xc3, which is not UTF-8 (save the list as "
       "UTF-8)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why.empty() ? c.latin1 : c.why);
    std::string latin1;
    EXPECT_EQ(c.why, to_latin1(c.utf8, &latin1));
    // The latin1 column of a failing row is not compared: for A, 0x1b, E the call has already
    // written the A.
    if (c.why.empty()) {
      EXPECT_EQ(c.latin1, latin1);
    }
  }
}

// In the last row every character is a symbol, so a space falls due but is never written, as
// nothing kept follows it.
TEST(TextTest, MailCapitals) {
  struct Case {
    std::string text, capitals;
  } cases[] = {
      {"Jos\xe9 N\xfa\xf1"
       "ez",
       "JOS\xc9 N\xda\xd1"
       "EZ"},
      {"Stra\xdf"
       "e",
       "STRASSE"},
      {"L'Ha\xff-les-Roses", "LHAY-LES-ROSES"},
      {"P.O. Box 12", "PO BOX 12"},
      {"Smith, Jr.", "SMITH JR"},
      {"Smith,Jr", "SMITH JR"},
      {"O'Brien & Sons, Inc.", "OBRIEN SONS INC"},
      {"  Apt #4  ", "APT 4"},
      {"12-14 Elm St", "12-14 ELM ST"},
      {"123 1/2 Main St", "123 1/2 MAIN ST"},
      {"12\xbd Main St", "12 1/2 MAIN ST"},
      {"c/o Ann", "C O ANN"},
      {"\xd7\xf7\xa9", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.capitals, mail_capitals(c.text));
  }
}

}  // namespace
}  // namespace mailing

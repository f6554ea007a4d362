// The text of an address block as the printer takes it: ISO 8859-1 (Latin 1)
// without a single control byte, converted from the UTF-8 of the mailing
// list, and optionally in the capitals without punctuation that USPS
// prefers.
#ifndef MAILING_TEXT_H_
#define MAILING_TEXT_H_

#include <string>
#include <string_view>

namespace mailing {

// Converts `utf8` to Latin 1 in `latin1`. Returns "", or what stops it: a
// byte sequence that is not UTF-8, a control character (C0, DEL or C1,
// which the printer would obey rather than print) or a character outside
// Latin 1, e.g. "holds U+0141, which is not in Latin 1". `latin1` then holds
// the text before the fault.
std::string to_latin1(std::string_view utf8, std::string* latin1);

// Returns Latin 1 `text` in capitals, accented letters included (é becomes
// É; ß, which has no capital in Latin 1, becomes SS and ÿ becomes Y), with
// the fractions ¼ ½ ¾ written out as 1/4, 1/2 and 3/4. Periods and
// apostrophes are dropped, other punctuation and symbols become spaces, and
// runs of spaces become one; hyphens stay, and so does a slash between
// digits, as in a house number 12 1/2, whose loss would change the address.
std::string mail_capitals(std::string_view text);

// Returns `text` without the spaces at its ends.
std::string_view trim(std::string_view text);

}  // namespace mailing

#endif  // MAILING_TEXT_H_

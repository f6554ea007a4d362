/*
 * Reduces UTF-8 list text to the Latin 1 bytes a printer can print, and tidies address text.
 * to_latin1 walks its input one decoded sequence at a time and stops at the first it cannot keep,
 * with the reason as its result. mail_capitals takes each byte as one Latin 1 character, so it
 * belongs after that conversion: given UTF-8, it would read é as two characters. Nothing is kept
 * between calls.
 */
#include "mailing/text.h"

#include <cstdio>

#include "pcl/page_layer.h"

namespace mailing {
namespace {

std::string hex_byte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

std::string code_point(unsigned long c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04lX", c);
  return text;
}

// Decodes the UTF-8 sequence at the start of `s`, strictly: no overlong
// forms, no surrogates, nothing past U+10FFFF. Returns its length, or 0 when
// `s` does not start with one.
size_t decode(std::string_view s, unsigned long* c) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  size_t length;
  // These bound the second byte alone. Narrowing them for four lead bytes rules out overlong
  // forms, surrogates and values past U+10FFFF: E0 80 9B, an escape in three bytes, fails because
  // E0 needs at least A0 next.
  unsigned char low = 0x80, high = 0xbf;
  if (lead < 0x80) {
    *c = lead;
    return 1;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    *c = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    *c = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    *c = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // This has to come before the loop, which would otherwise read past the end of the view.
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf)) return 0;
    *c = (*c << 6) | (next & 0x3f);
  }
  return length;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Letters and digits of Latin 1 in capitals, as mail_capitals keeps them.
bool is_capital_or_digit(unsigned char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') ||
         (c >= 0xc0 && c <= 0xde && c != 0xd7);
}

}  // namespace

std::string to_latin1(std::string_view utf8, std::string* latin1) {
  latin1->clear();
  for (size_t at = 0; at < utf8.size();) {
    unsigned long c;
    size_t length = decode(utf8.substr(at), &c);
    if (length == 0)
      return "holds byte " + hex_byte(static_cast<unsigned char>(utf8[at])) +
             ", which is not UTF-8 (save the list as UTF-8)";
    // Tested before the casts to one byte below, which would turn U+0141 into 0x41, an A.
    if (c > 0xff) return "holds " + code_point(c) + ", which is not in Latin 1";
    if (pcl::is_control_byte(static_cast<unsigned char>(c)))
      return "holds a control character (" +
             (c < 0x80 ? hex_byte(static_cast<unsigned char>(c))
                       : code_point(c)) +
             ")";
    latin1->push_back(static_cast<char>(c));
    at += length;
  }
  return "";
}

std::string mail_capitals(std::string_view text) {
  std::string out;
  // Whether a space is due before the next character that is kept.
  bool space = false;
  // A due space is written only ahead of kept text, so spaces at either end vanish.
  auto put = [&](std::string_view kept) {
    if (space && !out.empty()) out += ' ';
    space = false;
    out += kept;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned char next =
        i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // Small letters lie 0x20 above their capitals. The range leaves out ÷ (0xf7) and stops before
    // ÿ (0xff), which would become 0xdf, ß.
    if ((c >= 'a' && c <= 'z') || (c >= 0xe0 && c <= 0xfe && c != 0xf7))
      c = static_cast<unsigned char>(c - 0x20);
    if (is_capital_or_digit(c)) {
      char kept = static_cast<char>(c);
      put(std::string_view(&kept, 1));
    } else if (c == 0xdf) {
      put("SS");
    } else if (c == 0xff) {
      put("Y");
    } else if (c == '-') {
      put("-");
    } else if (c == '/' && !out.empty() && !space &&
               is_digit(static_cast<unsigned char>(out.back())) &&
               is_digit(next)) {
      // The slash of "1/2" gets here; in "c/o" or "1 /2" it becomes a space.
      put("/");
    } else if (c == 0xbc || c == 0xbd || c == 0xbe) {
      // A fraction after a number is a number of its own: 12½ is 12 1/2.
      if (!out.empty() && is_digit(static_cast<unsigned char>(out.back())))
        space = true;
      put(c == 0xbc ? "1/4" : c == 0xbd ? "1/2" : "3/4");
    } else if (c != '.' && c != '\'') {
      space = true;
    }
  }
  return out;
}

std::string_view trim(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  // Without this, text of spaces alone would make substr throw out_of_range.
  if (first == std::string_view::npos) return "";
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace mailing

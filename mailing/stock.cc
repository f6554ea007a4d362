/*
 * Keeps one constant table of label sheets and envelopes, and finds an entry by its own name or an
 * alias. Lengths are written in inches and held as whole units, which inches turns back into text.
 * Lookup and iteration both hand out pointers into that table, so callers free nothing.
 */
#include "mailing/stock.h"

#include <cmath>
#include <cstdio>
#include <iterator>

namespace mailing {
namespace {

// The added half makes the cast round to nearest, 787.5 to 788; this holds for lengths of zero or
// more.
constexpr int inch(double inches) {
  return static_cast<int>(inches * UNITS_PER_INCH + 0.5);
}
// A third of an inch, which a decimal would only come near.
constexpr int thirds(int n) { return n * UNITS_PER_INCH / 3; }

constexpr int LETTER_WIDTH = inch(8.5);
constexpr int LETTER_HEIGHT = inch(11);
// Sheets are printed without a page size command, on the default paper.
constexpr pcl::PageSize NO_SIZE = static_cast<pcl::PageSize>(0);

// On the first sheet, 0.1875 + 2 * 2.75 + 2.625 = 8.3125 inches across, which leaves 0.1875 at the
// right as at the left.
const Stock STOCKS[] = {
    {"avery-5160", "avery-5960 avery-8160 avery-8460", false, 3, 10,
     inch(2.625), inch(1), inch(0.5), inch(0.1875), inch(2.75), inch(1),
     LETTER_WIDTH, LETTER_HEIGHT, NO_SIZE, "address labels"},
    {"avery-5161", "avery-8161", false, 2, 10, inch(4), inch(1), inch(0.5),
     inch(0.15625), inch(4.1875), inch(1), LETTER_WIDTH, LETTER_HEIGHT, NO_SIZE,
     "address labels"},
    {"avery-5162", "", false, 2, 7, inch(4), thirds(4), thirds(5) / 2,
     inch(0.15625), inch(4.1875), thirds(4), LETTER_WIDTH, LETTER_HEIGHT,
     NO_SIZE, "address labels"},
    {"avery-5163", "avery-5963 avery-8163", false, 2, 5, inch(4), inch(2),
     inch(0.5), inch(0.15625), inch(4.1875), inch(2), LETTER_WIDTH,
     LETTER_HEIGHT, NO_SIZE, "shipping labels"},
    {"avery-5164", "", false, 2, 3, inch(4), thirds(10), inch(0.5),
     inch(0.15625), inch(4.1875), thirds(10), LETTER_WIDTH, LETTER_HEIGHT,
     NO_SIZE, "shipping labels"},
    {"avery-5168", "", false, 2, 2, inch(3.5), inch(5), inch(0.5), inch(0.5),
     inch(4), inch(5), LETTER_WIDTH, LETTER_HEIGHT, NO_SIZE, "shipping labels"},
    {"envelope-10", "", true, 1, 1, inch(9.5), inch(4.125), 0, 0, 0, 0,
     inch(9.5), inch(4.125), pcl::PageSize::COM10, "No. 10 envelope"},
    {"envelope-monarch", "", true, 1, 1, inch(7.5), inch(3.875), 0, 0, 0, 0,
     inch(7.5), inch(3.875), pcl::PageSize::MONARCH, "Monarch envelope"},
};

// Compares whole words split at single spaces, so "avery-816" does not match "avery-8160".
bool has_alias(const char* aliases, std::string_view name) {
  std::string_view rest = aliases;
  while (!rest.empty()) {
    size_t space = rest.find(' ');
    if (rest.substr(0, space) == name) return true;
    // The last word has no space after it; npos + 1 wraps to 0, so without this break the loop
    // would never end.
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

}  // namespace

// The match is exact, case included; an unknown name gives nullptr.
const Stock* find_stock(std::string_view name) {
  for (const Stock& stock : STOCKS)
    if (name == stock.name || has_alias(stock.aliases, name)) return &stock;
  return nullptr;
}

const Stock* stocks_begin() { return std::begin(STOCKS); }
const Stock* stocks_end() { return std::end(STOCKS); }

std::string inches(int units) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f",
                static_cast<double>(units) / UNITS_PER_INCH);
  // The zeros stop at the point, so "10.000" becomes "10." and then "10", not "1".
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace mailing

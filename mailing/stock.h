// The stocks a mailing prints on: US Letter sheets of labels, as their
// makers publish the layouts, and letter-size envelopes. Every length is in
// units of 1/4800 inch, a sixteenth of a printer dot, in which the published
// layouts are exact, thirds of an inch included.
#ifndef MAILING_STOCK_H_
#define MAILING_STOCK_H_

#include <string>
#include <string_view>

#include "pcl/page_layer.h"

namespace mailing {

inline constexpr int UNITS_PER_INCH = 4800;
inline constexpr int UNITS_PER_DOT = UNITS_PER_INCH / pcl::DOTS_PER_INCH;

struct Stock {
  const char* name;
  // Other names of the same layout, separated by spaces; "" for none.
  const char* aliases;
  bool envelope;
  // Labels across and down a sheet; an envelope is one label.
  int across;
  int down;
  // The size of a label, or of the envelope.
  int width;
  int height;
  // The first label's top left corner on the paper, and the distance from
  // one label's corner to the next across and down.
  int top;
  int left;
  int pitch_across;
  int pitch_down;
  // The paper as the printer feeds it, landscape for envelopes.
  int paper_width;
  int paper_height;
  // The page size command of an envelope.
  pcl::PageSize page_size;
  // What --list-stocks calls it.
  const char* description;

  int labels() const { return across * down; }
};

// Finds a stock by its name or one of its aliases. Returns null when there
// is none of that name.
const Stock* find_stock(std::string_view name);

// The built-in stocks, in the order --list-stocks shows them.
const Stock* stocks_begin();
const Stock* stocks_end();

// Writes a length in inches as --list-stocks and messages show it: at most
// three decimals, without trailing zeros ("4", "2.625", "1.333").
std::string inches(int units);

}  // namespace mailing

#endif  // MAILING_STOCK_H_

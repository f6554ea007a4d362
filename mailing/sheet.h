// Draws the pages of a mailing through the page layer: the commands that
// set a page up for a stock, each address block with its barcode, the
// return address and the outlines.
#ifndef MAILING_SHEET_H_
#define MAILING_SHEET_H_

#include <string>
#include <string_view>
#include <vector>

#include "mailing/layout.h"
#include "mailing/stock.h"

namespace mailing {

// How every page of a run is set up.
struct PageSetup {
  const Stock* stock;
  // Takes envelopes from the manual feed.
  bool manual_feed = false;
  // Shifts the page by the offset registration, in decipoints.
  bool registration = false;
  int right = 0;
  int down = 0;
  // Draws the edge of every label, or of the envelope.
  bool outlines = false;
};

// Starts a page: the page size and orientation, the top margin at zero,
// perforation skip off, the offset registration, the font, and the
// outlines.
void begin_page(const PageSetup& setup);

// Draws an address block: `bars` above the first line unless it is empty,
// then `lines`, Latin 1 without control bytes, 50 dots apart.
void draw_block(const Block& block, const std::vector<std::string>& lines,
                std::string_view bars);

}  // namespace mailing

#endif  // MAILING_SHEET_H_

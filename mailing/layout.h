// Where a mailing's marks go on a page: the address block on each label or
// envelope, with its barcode above the first line, and the return address.
// The rules, in printer dots at 300 dpi:
//
// - Courier at 12 point and 10 characters an inch sets a line's
//   characters 30 dots apart, lines 50 apart; its highest ink, an accented
//   capital such as Å or É, reaches TEXT_ASCENT dots above the baseline and its
//   lowest TEXT_DESCENT below.
// - The barcode is 902 dots long and 44 high; between its bars and the
//   highest ink of the first line lie at least 0.028 in, 9 dots.
// - On a label, the block starts 3/16 in inside the label's left edge (the
//   barcode's 1/8 in clear zone and 1/16 in for the sheet's and the
//   printer's tolerance) and keeps as far inside the right edge; its bars
//   and its ink keep 0.028 in from the top and bottom edges, and it is
//   centred between them.
// - On an envelope, the block starts at the address column and lies in the
//   OCR read area, 5/8 in to 2 3/4 in above the bottom edge and 1/2 in from
//   the right edge, centred between its top and bottom; below it, the
//   barcode clear zone stays blank.
//
// Every limit is rounded inward, towards the label's middle, and a label
// takes a line or a block only when it fits every label of its stock.
#ifndef MAILING_LAYOUT_H_
#define MAILING_LAYOUT_H_

#include "imb/encoder.h"
#include "mailing/stock.h"
#include "pcl/page_layer.h"

namespace mailing {

inline constexpr int TEXT_PITCH = pcl::DOTS_PER_INCH / pcl::CHARS_PER_INCH;
inline constexpr int LINE_PITCH = 50;
inline constexpr int TEXT_ASCENT = 41;
inline constexpr int TEXT_DESCENT = 13;
// The barcode from the leading edge of its first bar to the trailing edge of
// its last, and from the top of an ascender to the foot of a descender, as
// the encoder draws it.
inline constexpr int BARCODE_LENGTH =
    (IMB_BAR_COUNT - 1) * IMB_PITCH_DOTS + IMB_BAR_WIDTH_DOTS;
inline constexpr int BARCODE_HEIGHT = IMB_TRACKER_DOTS + 2 * IMB_EXTENDER_DOTS;
static_assert(BARCODE_LENGTH == 902 && BARCODE_HEIGHT == 44);
inline constexpr int BARCODE_GAP = 9;
// The most lines a return address has.
inline constexpr int RETURN_ADDRESS_LINES = 5;

// The printer's logical page on the paper of a stock, in dots: where its
// origin lies from the paper's left edge, and its size. After the top margin
// is set to zero, its top is the paper's top edge.
struct Frame {
  int origin_x;
  pcl::DotBox page;
};
Frame frame(const Stock& stock);

// How much an address block may hold on every label of a stock.
struct Capacity {
  int chars;
  int lines;
  // Whether the barcode with its clear zones fits.
  bool barcode;
};
Capacity capacity(const Stock& stock, bool barcode);

// The narrowest label of the stock's height that carries the barcode, in
// units.
int barcode_label_width();

// Where an address block of `lines` lines goes on label `label` (from 0,
// across then down), in the logical page's dots: the left edge of its
// characters and of its first bar, the top of its bars (meaningful only
// with `barcode`) and the baseline of its first line. Expects a block that
// capacity() allows.
struct Block {
  int x;
  int bars_top;
  int first_baseline;
};
Block place_block(const Stock& stock, int label, int lines, bool barcode);

// The edges of label `label`, or of the envelope, in the logical page's
// dots, each rounded to the nearest dot, halves inward.
pcl::DotBox label_edges(const Stock& stock, int label);

// The return address of an envelope: the left edge of its characters and
// the baseline of its first line, a quarter inch from the envelope's left
// and top edges; and the most characters a line takes, which keep left of
// the address column.
Block place_return_address(const Stock& stock);
int return_address_chars(const Stock& stock);

}  // namespace mailing

#endif  // MAILING_LAYOUT_H_

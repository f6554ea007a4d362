#include "mailing/layout.h"

#include <algorithm>

namespace mailing {
namespace {

constexpr int inch(double inches) {
  return static_cast<int>(inches * UNITS_PER_INCH + 0.5);
}

// The block's inset from a label's left and right edges.
constexpr int LABEL_INSET = inch(0.1875);
// The clearance of the bars and the ink from a label's top and bottom edges,
// 0.028 in, which is 8.4 dots, rounded up to whole dots.
constexpr int LABEL_EDGE_CLEARANCE = 9 * UNITS_PER_DOT;

// The OCR read area and the return address on an envelope.
constexpr int READ_AREA_BOTTOM = inch(0.625);
constexpr int READ_AREA_TOP = inch(2.75);
constexpr int READ_AREA_SIDE = inch(0.5);
constexpr int RETURN_ADDRESS_INSET = inch(0.25);

// The logical page's origin from the paper's left edge, in portrait and in
// landscape.
constexpr int PORTRAIT_ORIGIN = 75;
constexpr int LANDSCAPE_ORIGIN = 60;

int floor_dots(int units) {
  return units >= 0 ? units / UNITS_PER_DOT
                    : -((-units + UNITS_PER_DOT - 1) / UNITS_PER_DOT);
}
int ceil_dots(int units) { return -floor_dots(-units); }

// A rectangle of the paper in units.
struct Area {
  int left, top, right, bottom;
};

// The top left corner of label `label` on the paper, across then down.
struct Corner {
  int left, top;
};
Corner label_corner(const Stock& stock, int label) {
  return {stock.left + label % stock.across * stock.pitch_across,
          stock.top + label / stock.across * stock.pitch_down};
}

// The address column of an envelope: 4 in from the left edge of a No. 10,
// which is 9.5 in wide, and in that proportion on others.
int address_column(const Stock& stock) { return stock.width * 8 / 19; }

// Where a block may lie on label `label`: its ink and bars stay inside.
Area block_area(const Stock& stock, int label) {
  if (stock.envelope)
    return {address_column(stock), stock.height - READ_AREA_TOP,
            stock.width - READ_AREA_SIDE, stock.height - READ_AREA_BOTTOM};
  auto [left, top] = label_corner(stock, label);
  return {left + LABEL_INSET, top + LABEL_EDGE_CLEARANCE,
          left + stock.width - LABEL_INSET,
          top + stock.height - LABEL_EDGE_CLEARANCE};
}

// The height of a block from the top of its bars, or of its first line's
// ink, to its last line's lowest ink.
int block_height(int lines, bool barcode) {
  return (barcode ? BARCODE_HEIGHT + BARCODE_GAP : 0) + TEXT_ASCENT +
         LINE_PITCH * (lines - 1) + TEXT_DESCENT;
}

// The whole dots of a length that every label keeps, however its edges
// fall between dots.
int sure_dots(int units) { return floor_dots(units) - 1; }

}  // namespace

Frame frame(const Stock& stock) {
  int origin = stock.envelope ? LANDSCAPE_ORIGIN : PORTRAIT_ORIGIN;
  return {origin,
          {0, 0, floor_dots(stock.paper_width) - 2 * origin,
           floor_dots(stock.paper_height)}};
}

Capacity capacity(const Stock& stock, bool barcode) {
  Area area = block_area(stock, 0);
  int width = sure_dots(area.right - area.left);
  int height = sure_dots(area.bottom - area.top);
  Capacity fit = {width / TEXT_PITCH, 0, width >= BARCODE_LENGTH};
  while (block_height(fit.lines + 1, barcode) <= height) ++fit.lines;
  return fit;
}

int barcode_label_width() {
  return (BARCODE_LENGTH + 1) * UNITS_PER_DOT + 2 * LABEL_INSET;
}

Block place_block(const Stock& stock, int label, int lines, bool barcode) {
  Area area = block_area(stock, label);
  int height = block_height(lines, barcode);
  int low = ceil_dots(area.top), high = floor_dots(area.bottom) - height;
  int middle =
      floor_dots((area.top + area.bottom - height * UNITS_PER_DOT) / 2);
  int top = std::clamp(middle, low, std::max(low, high));
  int first_baseline =
      top + (barcode ? BARCODE_HEIGHT + BARCODE_GAP : 0) + TEXT_ASCENT;
  return {ceil_dots(area.left) - frame(stock).origin_x, top, first_baseline};
}

pcl::DotBox label_edges(const Stock& stock, int label) {
  auto [left, top] = label_corner(stock, label);
  int origin = frame(stock).origin_x;
  // Halves go inward: up on the left and top edges, down on the others.
  auto near_up = [](int units) {
    return floor_dots(units + UNITS_PER_DOT / 2);
  };
  auto near_down = [](int units) {
    return floor_dots(units + UNITS_PER_DOT / 2 - 1);
  };
  return {near_up(left) - origin, near_up(top),
          near_down(left + stock.width) - origin,
          near_down(top + stock.height)};
}

Block place_return_address(const Stock& stock) {
  int top = ceil_dots(RETURN_ADDRESS_INSET);
  return {ceil_dots(RETURN_ADDRESS_INSET) - frame(stock).origin_x, top,
          top + TEXT_ASCENT};
}

int return_address_chars(const Stock& stock) {
  return sure_dots(address_column(stock) - RETURN_ADDRESS_INSET) / TEXT_PITCH;
}

}  // namespace mailing

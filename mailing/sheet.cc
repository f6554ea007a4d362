#include "mailing/sheet.h"

#include "imb/encoder.h"
#include "pcl/page_layer.h"

namespace mailing {
namespace {

// The outlines are drawn two dots wide: a line that a light print still
// shows, and thin enough to hold against a label's edge.
constexpr int OUTLINE_DOTS = 2;

}  // namespace

void begin_page(const PageSetup& setup) {
  const Stock& stock = *setup.stock;
  if (stock.envelope) {
    pcl::set_page_size(stock.page_size);
    pcl::set_orientation(1);
    if (setup.manual_feed) pcl::select_manual_feed();
  } else {
    pcl::set_orientation(0);
  }
  pcl::set_top_margin_zero();
  pcl::set_perforation_skip_off();
  if (setup.registration)
    pcl::set_registration(static_cast<int16_t>(setup.right),
                          static_cast<int16_t>(setup.down));
  pcl::select_courier_latin1();
  if (setup.outlines) {
    pcl::DotBox page = frame(stock).page;
    for (int label = 0; label < stock.labels(); ++label)
      pcl::draw_outline(label_edges(stock, label), page, OUTLINE_DOTS);
  }
}

void draw_block(const Block& block, const std::vector<std::string>& lines,
                std::string_view bars) {
  if (!bars.empty())
    draw_imb_at(static_cast<int16_t>(block.x),
                static_cast<int16_t>(block.bars_top), bars);
  int baseline = block.first_baseline;
  for (const std::string& line : lines) {
    pcl::print_line(static_cast<int16_t>(block.x),
                    static_cast<int16_t>(baseline), line);
    baseline += LINE_PITCH;
  }
}

}  // namespace mailing

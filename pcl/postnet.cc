#include "pcl/postnet.h"

#include "pcl/page_layer.h"

namespace pcl {

int draw_postnet(int16_t column, int16_t row, const char* text) {
  DotPosition at = move_to_cell(column, row);
  // Half bars and gaps share the lower band of a full bar, so that all bars
  // end on the same bottom row.
  int16_t band = dot_offset(at.y, 20);
  for (; *text != '\0'; ++text) {
    const char* pattern = find_pattern(PostnetPattern, *text);
    if (pattern == nullptr) return 1;
    for (int j = 0; pattern[j] != '\0'; ++j) {
      if (j % 2 == 1) {
        fill_rect(at.x, band, 8, 16, FillKind::ERASE);
      } else if (pattern[j] == '1') {
        fill_rect(at.x, at.y, 5, 36, FillKind::BLACK);
      } else {
        fill_rect(at.x, band, 5, 16, FillKind::BLACK);
      }
      at.x = dot_offset(at.x, POSTNET_PITCH_DOTS);
    }
  }
  return 0;
}

}  // namespace pcl

#include "code39/code39.h"

#include "pcl/page_layer.h"

int code39_max_length(int16_t column) {
  int x = column * pcl::DOTS_PER_INCH / pcl::CHARS_PER_INCH;
  if (x >= pcl::LOGICAL_PAGE_WIDTH_DOTS) return 0;
  return (pcl::LOGICAL_PAGE_WIDTH_DOTS - x) / CODE39_CHARACTER_DOTS;
}

bool code39_drawable(std::string_view text) {
  for (char c : text)
    if (pcl::find_pattern(Code39Pattern, c) == nullptr) return false;
  return true;
}

int draw_code39(int16_t column, int16_t row, const char* text) {
  pcl::DotPosition at = pcl::move_to_cell(column, row);
  for (; *text != '\0'; ++text) {
    const char* pattern = pcl::find_pattern(Code39Pattern, *text);
    if (pattern == nullptr) return 1;
    // Every element is a rectangle of its own, the spaces too, so that a
    // space erases whatever lay beneath it on the page.
    for (int j = 0; pattern[j] != '\0'; ++j) {
      int width = pattern[j] == '1' ? CODE39_WIDE_DOTS : CODE39_NARROW_DOTS;
      pcl::fill_rect(at.x, at.y, static_cast<int16_t>(width),
                     CODE39_BAR_HEIGHT_DOTS,
                     j % 2 == 0 ? pcl::FillKind::BLACK : pcl::FillKind::ERASE);
      at.x = pcl::dot_offset(at.x, width);
    }
  }
  return 0;
}

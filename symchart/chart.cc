/*
 * Sets a symbol's label and its bars side by side on one row and stacks such lines downward;
 * beginning and ending the page is left to the caller.
 */
#include "symchart/chart.h"

#include <cstdio>
#include <string_view>

#include "pcl/page_layer.h"
#include "pcl/postnet.h"

int draw_chart_line(int16_t column, int16_t row, const char* symbol_text) {
  pcl::move_to_cell(column, row);
  // Not null-terminated, so the view takes its length from sizeof.
  char label[] = {symbol_text[0], '='};
  pcl::print_text(std::string_view(label, sizeof label));
  return pcl::draw_postnet(static_cast<int16_t>(column + LABEL_COLUMNS), row,
                           symbol_text);
}

void draw_chart() {
  int16_t row = CHART_FIRST_ROW;
  for (const char* c = CHART_SYMBOLS; *c != '\0'; ++c) {
    // Every chart symbol has a pattern, so the result needs no look.
    const char symbol_text[] = {*c, '\0'};
    draw_chart_line(CHART_COLUMN, row, symbol_text);
    row = static_cast<int16_t>(row + CHART_ROW_STEP);
  }
}

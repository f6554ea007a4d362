// The symbol chart: one labelled line for every POSTNET symbol, each drawn by
// the POSTNET renderer exactly as it appears inside a barcode.
#ifndef SYMCHART_CHART_H_
#define SYMCHART_CHART_H_

#include <cstdint>

// The chart's lines, top to bottom: the frame bar, the digits, the closing bar.
inline constexpr const char* CHART_SYMBOLS = "*0123456789|";
// The text column of every label, one inch from the left.
inline constexpr int16_t CHART_COLUMN = 10;
// The text row of the first line, one inch down.
inline constexpr int16_t CHART_FIRST_ROW = 6;
// Text rows from one line to the next: a third of an inch, 100 dots.
inline constexpr int16_t CHART_ROW_STEP = 2;
// The label's width in text columns; the bars start right after it.
inline constexpr int16_t LABEL_COLUMNS = 2;

// Sets the label "c=" for the first character c of `symbol_text` at the cell
// (column, row) and draws the bars of `symbol_text` right after it. Returns
// what the POSTNET renderer returns.
int draw_chart_line(int16_t column, int16_t row, const char* symbol_text);

// Draws the twelve lines of the chart.
void draw_chart();

#endif  // SYMCHART_CHART_H_

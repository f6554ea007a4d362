// The POSTNET renderer draws a string of POSTNET symbols, frame bars and the
// digits 0 to 9, as a row of full and half bars starting at a text cell. It
// draws what it is given and adds no frame and no check digit.
#ifndef PCL_POSTNET_H_
#define PCL_POSTNET_H_

#include <cstdint>

#include "pcl/symbol_pattern.h"

namespace pcl {

// The POSTNET table: one character per element, bars at even positions ('1'
// full, '0' half) and a gap ('-') after each bar. Both '*' and '|' are the
// single full frame bar.
inline constexpr SymbolPattern PostnetPattern[] = {
    {'*', "1-"},         {'0', "1-1-0-0-0-"}, {'1', "0-0-0-1-1-"},
    {'2', "0-0-1-0-1-"}, {'3', "0-0-1-1-0-"}, {'4', "0-1-0-0-1-"},
    {'5', "0-1-0-1-0-"}, {'6', "0-1-1-0-0-"}, {'7', "1-0-0-0-1-"},
    {'8', "1-0-0-1-0-"}, {'9', "1-0-1-0-0-"}, {'|', "1-"},
};

// Dots from one element to the next.
inline constexpr int POSTNET_PITCH_DOTS = 7;

// Draws `text` from the text cell (column, row). Returns 0 when every
// character was drawn, or 1 at the first character without a symbol, leaving
// the bars before it on the printer.
int draw_postnet(int16_t column, int16_t row, const char* text);

}  // namespace pcl

#endif  // PCL_POSTNET_H_

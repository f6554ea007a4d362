// The Code 39 renderer draws a text as Code 39 bars at a text cell: five black
// bars, four white spaces and a white gap for each character. It adds no start
// or stop character; a text that is to scan begins and ends with '*'.
#ifndef CODE39_CODE39_H_
#define CODE39_CODE39_H_

#include <cstdint>
#include <string_view>

#include "pcl/symbol_pattern.h"

// The Code 39 table: ten elements a character, '1' wide and '-' narrow; bars
// at even positions, spaces at odd ones, the gap last. The ',' row carries
// the elements that readers decode as a space.
inline constexpr pcl::SymbolPattern Code39Pattern[] = {
    {'$', "-1-1-1----"}, {'%', "---1-1-1--"}, {'*', "-1--1-1---"},
    {'+', "-1---1-1--"}, {',', "-11---1---"}, {'-', "-1----1-1-"},
    {'.', "11----1---"}, {'/', "-1-1---1--"}, {'0', "---11-1---"},
    {'1', "1--1----1-"}, {'2', "--11----1-"}, {'3', "1-11------"},
    {'4', "---11---1-"}, {'5', "1--11-----"}, {'6', "--111-----"},
    {'7', "---1--1-1-"}, {'8', "1--1--1---"}, {'9', "--11--1---"},
    {'A', "1----1--1-"}, {'B', "--1--1--1-"}, {'C', "1-1--1----"},
    {'D', "----11--1-"}, {'E', "1---11----"}, {'F', "--1-11----"},
    {'G', "-----11-1-"}, {'H', "1----11---"}, {'I', "--1--11---"},
    {'J', "----111---"}, {'K', "1------11-"}, {'L', "--1----11-"},
    {'M', "1-1----1--"}, {'N', "----1--11-"}, {'O', "1---1--1--"},
    {'P', "--1-1--1--"}, {'Q', "------111-"}, {'R', "1-----11--"},
    {'S', "--1---11--"}, {'T', "----1-11--"}, {'U', "11------1-"},
    {'V', "-11-----1-"}, {'W', "111-------"}, {'X', "-1--1---1-"},
    {'Y', "11--1-----"}, {'Z', "-11-1-----"},
};

inline constexpr int CODE39_NARROW_DOTS = 3;
inline constexpr int CODE39_WIDE_DOTS = 9;
inline constexpr int CODE39_BAR_HEIGHT_DOTS = 180;
// Every character has three wide and seven narrow elements, so all are
// equally wide.
inline constexpr int CODE39_CHARACTER_DOTS =
    3 * CODE39_WIDE_DOTS + 7 * CODE39_NARROW_DOTS;

// Returns how many characters fit between the text cell `column` and the
// right edge of the logical page, gaps included. Since every character is
// equally wide, a text fits exactly when it has no more characters than this.
int code39_max_length(int16_t column);

// Reports whether every character of `text` has a pattern, so that a caller
// can refuse a text before any of it is drawn.
bool code39_drawable(std::string_view text);

// Draws `text` from the text cell (column, row). Returns 0 when every
// character was drawn, or 1 at the first character without a pattern, leaving
// the bars before it on the printer.
int draw_code39(int16_t column, int16_t row, const char* text);

#endif  // CODE39_CODE39_H_

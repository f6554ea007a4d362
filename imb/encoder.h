// The Intelligent Mail encoder turns a tracking code and a routing code into
// the 65 four-state bars of a mail piece's barcode and draws them at a text
// cell. Each step of the encoding is a function of its own, so that a test
// can follow a code through the binary value, the frame check sequence, the
// codewords, the characters and the bars.
#ifndef IMB_ENCODER_H_
#define IMB_ENCODER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The number that the routing and tracking codes fold into; it needs at most
// 102 bits.
__extension__ typedef unsigned __int128 ImbValue;

inline constexpr int IMB_TRACKING_DIGITS = 20;
inline constexpr int IMB_CODEWORD_COUNT = 10;
inline constexpr int IMB_BAR_COUNT = 65;
// The bytes of the value, most significant first, that the check sequence
// runs over.
inline constexpr int IMB_VALUE_BYTES = 13;

// The bar geometry in printer dots. Ascenders and descenders reach this far
// above and below the tracker band that every bar inks.
inline constexpr int IMB_BAR_WIDTH_DOTS = 6;
inline constexpr int IMB_PITCH_DOTS = 14;
inline constexpr int IMB_TRACKER_DOTS = 14;
inline constexpr int IMB_EXTENDER_DOTS = 15;

// The characters of table I have 5 of their 13 bits set, those of table II
// 2; each table is built at compile time from the order the encoding gives.
inline constexpr int IMB_TABLE_I_SIZE = 1287;
inline constexpr int IMB_TABLE_II_SIZE = 78;
extern const std::array<uint16_t, IMB_TABLE_I_SIZE> ImbTableI;
extern const std::array<uint16_t, IMB_TABLE_II_SIZE> ImbTableII;

// Codewords and characters, A first.
using ImbCodewords = std::array<uint16_t, IMB_CODEWORD_COUNT>;
using ImbCharacters = std::array<uint16_t, IMB_CODEWORD_COUNT>;

// Returns "" when `tracking` and `routing` can be encoded, or else what is
// wrong, naming the code at fault, e.g. "tracking code: 19 digits, need 20".
// The tracking code is checked before the routing code. In each, a byte that
// is not a digit is reported first (the first such byte, quoted, with bytes
// outside printable ASCII written as \xNN so that the text stays one line),
// then the length, then, in the tracking code, a second digit above 4. An
// empty routing code means that there is none.
std::string check_imb(std::string_view tracking, std::string_view routing);

// The steps of the encoding. Each expects what the step before it returns,
// and imb_value expects codes that check_imb accepts.

// Folds the routing code and then the tracking code into one number.
ImbValue imb_value(std::string_view tracking, std::string_view routing);

// Returns `value` as IMB_VALUE_BYTES bytes, most significant first.
std::array<uint8_t, IMB_VALUE_BYTES> imb_value_bytes(ImbValue value);

// Returns the 11-bit frame check sequence of `value`, a CRC over its low 102
// bits.
uint16_t imb_frame_check(ImbValue value);

// Splits `value` into the codewords A to J, with J doubled and A raised by
// 659 when bit 10 of `frame_check` is set.
ImbCodewords imb_codewords(ImbValue value, uint16_t frame_check);

// Looks each codeword up in table I, or table II above its end.
ImbCharacters imb_characters(const ImbCodewords& codewords);

// Inverts the 13 bits of character i wherever bit i of `frame_check` is set.
ImbCharacters imb_invert(const ImbCharacters& characters, uint16_t frame_check);

// Returns the 65 bars of `characters`, left to right, one letter each: 'F'
// full, 'A' ascender, 'D' descender and 'T' tracker.
std::string imb_bars(const ImbCharacters& characters);

// All of the steps: the bars of codes that check_imb accepts.
std::string encode_imb(std::string_view tracking, std::string_view routing);

// Draws `bars`, letters as encode_imb returns them, from the text cell
// (column, row), whose dot position is the top of the full and ascender bars.
// A letter other than 'F', 'A' or 'D' draws a tracker bar.
void draw_imb(int16_t column, int16_t row, std::string_view bars);

// Draws `bars` as draw_imb does, with the leading edge of the first bar at x
// and the top of the full and ascender bars at y, both in dots.
void draw_imb_at(int16_t x, int16_t y, std::string_view bars);

#endif  // IMB_ENCODER_H_

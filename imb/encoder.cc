#include "imb/encoder.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "pcl/page_layer.h"

namespace {

constexpr int CHARACTER_BITS = 13;
constexpr uint16_t CHARACTER_MASK = (1 << CHARACTER_BITS) - 1;
constexpr uint16_t FRAME_CHECK_POLYNOMIAL = 0xF35;
constexpr uint16_t FRAME_CHECK_START = 0x7FF;
// The value has 104 bits in its 13 bytes, of which the check runs over 102.
constexpr int FRAME_CHECK_BITS = 102;
constexpr int LAST_CODEWORD_BASE = 636;
constexpr int CODEWORD_BASE = 1365;
constexpr int TOP_BIT_OFFSET = 659;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr int reverse_bits(int count) {
  int reversed = 0;
  for (int i = 0; i < CHARACTER_BITS; ++i)
    reversed |= ((count >> i) & 1) << (CHARACTER_BITS - 1 - i);
  return reversed;
}

// Walks the 13-bit counts upward and keeps those with `bits_set` bits. A count
// and its bit reversal go together at the low end, the count first; a count
// that reads the same both ways goes at the high end, filling downward.
template <size_t N>
constexpr std::array<uint16_t, N> build_table(int bits_set) {
  std::array<uint16_t, N> table{};
  size_t low = 0, high = N - 1;
  for (int count = 0; count <= CHARACTER_MASK; ++count) {
    if (std::popcount(static_cast<unsigned>(count)) != bits_set) continue;
    int reversed = reverse_bits(count);
    if (reversed < count) continue;
    if (reversed == count) {
      table[high--] = static_cast<uint16_t>(count);
    } else {
      table[low++] = static_cast<uint16_t>(count);
      table[low++] = static_cast<uint16_t>(reversed);
    }
  }
  return table;
}

// Where a bar finds its two extenders: the character (0 for A to 9 for J)
// and the bit that sets its descender, then those that set its ascender.
struct BarSource {
  char descender_character;
  uint8_t descender_bit;
  char ascender_character;
  uint8_t ascender_bit;
};

constexpr BarSource BarSources[IMB_BAR_COUNT] = {
    {'H', 2, 'E', 3},  {'B', 10, 'A', 0},  {'J', 12, 'C', 8}, {'F', 5, 'G', 11},
    {'I', 9, 'D', 1},  {'A', 1, 'F', 12},  {'C', 5, 'B', 8},  {'E', 4, 'J', 11},
    {'G', 3, 'I', 10}, {'D', 9, 'H', 6},   {'F', 11, 'B', 4}, {'I', 5, 'C', 12},
    {'J', 10, 'A', 2}, {'H', 1, 'G', 7},   {'D', 6, 'E', 9},  {'A', 3, 'I', 6},
    {'G', 4, 'C', 7},  {'B', 1, 'J', 9},   {'H', 10, 'F', 2}, {'E', 0, 'D', 8},
    {'G', 2, 'A', 4},  {'I', 11, 'B', 0},  {'J', 8, 'D', 12}, {'C', 6, 'H', 7},
    {'F', 1, 'E', 10}, {'B', 12, 'G', 9},  {'H', 3, 'I', 0},  {'F', 8, 'J', 7},
    {'E', 6, 'C', 10}, {'D', 4, 'A', 5},   {'I', 4, 'F', 7},  {'H', 11, 'B', 9},
    {'G', 0, 'J', 6},  {'A', 6, 'E', 8},   {'C', 1, 'D', 2},  {'F', 9, 'I', 12},
    {'E', 11, 'G', 1}, {'J', 5, 'H', 4},   {'D', 3, 'B', 2},  {'A', 7, 'C', 0},
    {'B', 3, 'E', 1},  {'G', 10, 'D', 5},  {'I', 7, 'J', 4},  {'C', 11, 'F', 6},
    {'A', 8, 'H', 12}, {'E', 2, 'I', 1},   {'F', 10, 'D', 0}, {'J', 3, 'A', 9},
    {'G', 5, 'C', 4},  {'H', 8, 'B', 7},   {'F', 0, 'E', 5},  {'C', 3, 'A', 10},
    {'G', 12, 'J', 2}, {'D', 11, 'B', 6},  {'I', 8, 'H', 9},  {'F', 4, 'A', 11},
    {'B', 5, 'C', 2},  {'J', 1, 'E', 12},  {'I', 3, 'G', 6},  {'H', 0, 'D', 7},
    {'E', 7, 'H', 5},  {'A', 12, 'B', 11}, {'C', 9, 'J', 0},  {'G', 8, 'F', 3},
    {'D', 10, 'I', 2}};

bool character_bit(const ImbCharacters& characters, char letter, int bit) {
  return (characters[static_cast<size_t>(letter - 'A')] >> bit) & 1;
}

// Describes the first byte of `code` that is not a digit, or returns "".
std::string find_non_digit(std::string_view code) {
  for (char c : code) {
    if (is_digit(c)) continue;
    unsigned char byte = static_cast<unsigned char>(c);
    char text[32];
    // A quote or a backslash in quotes would be hard to read; they and every
    // byte that is not printable ASCII show as their codes.
    if (byte >= 0x20 && byte < 0x7f && c != '\'' && c != '\\')
      std::snprintf(text, sizeof text, "'%c' is not a digit", c);
    else
      std::snprintf(text, sizeof text, "'\\x%02x' is not a digit", byte);
    return text;
  }
  return "";
}

std::string digit_count(size_t n) {
  return std::to_string(n) + (n == 1 ? " digit" : " digits");
}

}  // namespace

constexpr std::array<uint16_t, IMB_TABLE_I_SIZE> ImbTableI =
    build_table<IMB_TABLE_I_SIZE>(5);
constexpr std::array<uint16_t, IMB_TABLE_II_SIZE> ImbTableII =
    build_table<IMB_TABLE_II_SIZE>(2);

std::string check_imb(std::string_view tracking, std::string_view routing) {
  if (std::string problem = find_non_digit(tracking); !problem.empty())
    return "tracking code: " + problem;
  if (tracking.size() != IMB_TRACKING_DIGITS)
    return "tracking code: " + digit_count(tracking.size()) + ", need 20";
  if (tracking[1] > '4')
    return std::string("tracking code: second digit ") + tracking[1] +
           ", must be 0-4";
  if (std::string problem = find_non_digit(routing); !problem.empty())
    return "routing code: " + problem;
  size_t n = routing.size();
  if (n != 0 && n != 5 && n != 9 && n != 11)
    return "routing code: " + digit_count(n) + ", need 0, 5, 9 or 11";
  return "";
}

ImbValue imb_value(std::string_view tracking, std::string_view routing) {
  // Each routing length has a range of its own above the shorter ones, so
  // that "00000" differs from no routing code at all.
  ImbValue value = 0;
  for (char c : routing) value = value * 10 + static_cast<unsigned>(c - '0');
  if (routing.size() == 5) value += 1;
  if (routing.size() == 9) value += 100001;
  if (routing.size() == 11) value += 1000100001;
  // The second digit is 0 to 4, so it takes a factor of 5.
  value = value * 10 + static_cast<unsigned>(tracking[0] - '0');
  value = value * 5 + static_cast<unsigned>(tracking[1] - '0');
  for (char c : tracking.substr(2))
    value = value * 10 + static_cast<unsigned>(c - '0');
  return value;
}

std::array<uint8_t, IMB_VALUE_BYTES> imb_value_bytes(ImbValue value) {
  std::array<uint8_t, IMB_VALUE_BYTES> bytes;
  for (int i = IMB_VALUE_BYTES - 1; i >= 0; --i) {
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(value & 0xff);
    value >>= 8;
  }
  return bytes;
}

uint16_t imb_frame_check(ImbValue value) {
  uint16_t check = FRAME_CHECK_START;
  for (int i = FRAME_CHECK_BITS - 1; i >= 0; --i) {
    bool data = (value >> i) & 1;
    bool top = (check >> 10) & 1;
    check = static_cast<uint16_t>(
        ((check << 1) ^ (data != top ? FRAME_CHECK_POLYNOMIAL : 0)) & 0x7FF);
  }
  return check;
}

ImbCodewords imb_codewords(ImbValue value, uint16_t frame_check) {
  ImbCodewords codewords;
  codewords[9] = static_cast<uint16_t>(value % LAST_CODEWORD_BASE);
  value /= LAST_CODEWORD_BASE;
  for (int i = 8; i >= 1; --i) {
    codewords[static_cast<size_t>(i)] =
        static_cast<uint16_t>(value % CODEWORD_BASE);
    value /= CODEWORD_BASE;
  }
  codewords[0] = static_cast<uint16_t>(value);
  // The even last codeword tells a reader which way up the barcode is.
  codewords[9] = static_cast<uint16_t>(codewords[9] * 2);
  if ((frame_check >> 10) & 1)
    codewords[0] = static_cast<uint16_t>(codewords[0] + TOP_BIT_OFFSET);
  return codewords;
}

ImbCharacters imb_characters(const ImbCodewords& codewords) {
  ImbCharacters characters;
  for (size_t i = 0; i < characters.size(); ++i) {
    uint16_t codeword = codewords[i];
    characters[i] = codeword < IMB_TABLE_I_SIZE
                        ? ImbTableI[codeword]
                        : ImbTableII[codeword - IMB_TABLE_I_SIZE];
  }
  return characters;
}

ImbCharacters imb_invert(const ImbCharacters& characters,
                         uint16_t frame_check) {
  ImbCharacters inverted = characters;
  for (size_t i = 0; i < inverted.size(); ++i)
    if ((frame_check >> i) & 1)
      inverted[i] = static_cast<uint16_t>(inverted[i] ^ CHARACTER_MASK);
  return inverted;
}

std::string imb_bars(const ImbCharacters& characters) {
  std::string bars;
  for (const BarSource& source : BarSources) {
    bool descends = character_bit(characters, source.descender_character,
                                  source.descender_bit);
    bool ascends = character_bit(characters, source.ascender_character,
                                 source.ascender_bit);
    bars += descends ? (ascends ? 'F' : 'D') : (ascends ? 'A' : 'T');
  }
  return bars;
}

std::string encode_imb(std::string_view tracking, std::string_view routing) {
  ImbValue value = imb_value(tracking, routing);
  uint16_t frame_check = imb_frame_check(value);
  return imb_bars(imb_invert(imb_characters(imb_codewords(value, frame_check)),
                             frame_check));
}

void draw_imb(int16_t column, int16_t row, std::string_view bars) {
  pcl::DotPosition at = pcl::move_to_cell(column, row);
  draw_imb_at(at.x, at.y, bars);
}

void draw_imb_at(int16_t x, int16_t y, std::string_view bars) {
  int16_t tracker_top = pcl::dot_offset(y, IMB_EXTENDER_DOTS);
  for (size_t i = 0; i < bars.size(); ++i) {
    bool ascends = bars[i] == 'F' || bars[i] == 'A';
    bool descends = bars[i] == 'F' || bars[i] == 'D';
    // Past the last position PCL accepts every bar lands on it, so the
    // offset needs no more range than that.
    int offset =
        static_cast<int>(std::min<size_t>(i, INT16_MAX)) * IMB_PITCH_DOTS;
    int height = IMB_TRACKER_DOTS + (ascends ? IMB_EXTENDER_DOTS : 0) +
                 (descends ? IMB_EXTENDER_DOTS : 0);
    pcl::fill_rect(pcl::dot_offset(x, offset), ascends ? y : tracker_top,
                   IMB_BAR_WIDTH_DOTS, static_cast<int16_t>(height),
                   pcl::FillKind::BLACK);
  }
}

// Feeds arbitrary tracking and routing codes to the encoder and checks that
// it refuses exactly the codes that cannot be encoded, and that the bars of
// every other code decode back to it. The input is the tracking code, then a
// NUL or a tab, then the routing code. The decoder here is written apart from
// the encoder, from the same facts: it shares only the character tables,
// whose entries the unit tests pin down.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "imb/encoder.h"
#include "pcl/page_layer.h"
#include "testing/capture_sink.h"
#include "testing/fuzz_check.h"
#include "testing/pcl_bytes.h"

namespace {

using testing_support::check;

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool valid_tracking(std::string_view s) {
  return all_digits(s) && s.size() == 20 && s[1] <= '4';
}

bool valid_routing(std::string_view s) {
  return all_digits(s) &&
         (s.empty() || s.size() == 5 || s.size() == 9 || s.size() == 11);
}

// Each bar's descender and ascender as character letter and bit, bars 1 to
// 65 in order.
const char BAR_MAP[] =
    "H2/E3 B10/A0 J12/C8 F5/G11 I9/D1 A1/F12 C5/B8 E4/J11 G3/I10 D9/H6 "
    "F11/B4 I5/C12 J10/A2 H1/G7 D6/E9 A3/I6 G4/C7 B1/J9 H10/F2 E0/D8 "
    "G2/A4 I11/B0 J8/D12 C6/H7 F1/E10 B12/G9 H3/I0 F8/J7 E6/C10 D4/A5 "
    "I4/F7 H11/B9 G0/J6 A6/E8 C1/D2 F9/I12 E11/G1 J5/H4 D3/B2 A7/C0 "
    "B3/E1 G10/D5 I7/J4 C11/F6 A8/H12 E2/I1 F10/D0 J3/A9 G5/C4 H8/B7 "
    "F0/E5 C3/A10 G12/J2 D11/B6 I8/H9 F4/A11 B5/C2 J1/E12 I3/G6 H0/D7 "
    "E7/H5 A12/B11 C9/J0 G8/F3 D10/I2";

struct Source {
  int character;
  int bit;
};

struct BarMap {
  Source descender[IMB_BAR_COUNT];
  Source ascender[IMB_BAR_COUNT];
};

Source read_source(const char*& p) {
  Source s = {*p++ - 'A', 0};
  while (*p >= '0' && *p <= '9') s.bit = s.bit * 10 + *p++ - '0';
  return s;
}

BarMap read_bar_map() {
  BarMap map;
  const char* p = BAR_MAP;
  for (int i = 0; i < IMB_BAR_COUNT; ++i) {
    map.descender[i] = read_source(p);
    check(*p++ == '/');
    map.ascender[i] = read_source(p);
    check(*p == ' ' || *p == '\0');
    if (*p == ' ') ++p;
  }
  check(*p == '\0');
  // Every bit of every character sets exactly one extender.
  bool used[10][13] = {};
  for (int i = 0; i < IMB_BAR_COUNT; ++i) {
    for (Source s : {map.descender[i], map.ascender[i]}) {
      check(s.character >= 0 && s.character < 10 && s.bit < 13);
      check(!used[s.character][s.bit]);
      used[s.character][s.bit] = true;
    }
  }
  return map;
}

// The codeword of each character, table II after table I.
std::map<uint16_t, int> read_codewords() {
  std::map<uint16_t, int> codewords;
  for (size_t i = 0; i < ImbTableI.size(); ++i)
    codewords[ImbTableI[i]] = static_cast<int>(i);
  for (size_t i = 0; i < ImbTableII.size(); ++i)
    codewords[ImbTableII[i]] = static_cast<int>(ImbTableI.size() + i);
  check(codewords.size() == ImbTableI.size() + ImbTableII.size());
  return codewords;
}

int crc11(ImbValue value) {
  int crc = 0x7FF;
  for (int bit = 101; bit >= 0; --bit) {
    int data = static_cast<int>((value >> bit) & 1);
    int top = (crc >> 10) & 1;
    crc <<= 1;
    if (data != top) crc ^= 0xF35;
    crc &= 0x7FF;
  }
  return crc;
}

// Decodes `bars` back into the tracking and routing codes.
void decode(const std::string& bars, std::string* tracking,
            std::string* routing) {
  static const BarMap map = read_bar_map();
  static const std::map<uint16_t, int> codeword_of = read_codewords();

  int characters[10] = {};
  for (int i = 0; i < IMB_BAR_COUNT; ++i) {
    char bar = bars[static_cast<size_t>(i)];
    if (bar == 'F' || bar == 'D')
      characters[map.descender[i].character] |= 1 << map.descender[i].bit;
    if (bar == 'F' || bar == 'A')
      characters[map.ascender[i].character] |= 1 << map.ascender[i].bit;
  }

  // A character with 8 or 11 bits set was inverted, which gives one bit of
  // the check sequence; one with 5 or 2 was not.
  int frame_check = 0;
  int codewords[10];
  for (int i = 0; i < 10; ++i) {
    int bits = std::popcount(static_cast<unsigned>(characters[i]));
    check(bits == 5 || bits == 2 || bits == 8 || bits == 11);
    if (bits == 8 || bits == 11) {
      frame_check |= 1 << i;
      characters[i] ^= 0x1FFF;
    }
    auto found = codeword_of.find(static_cast<uint16_t>(characters[i]));
    check(found != codeword_of.end());
    codewords[i] = found->second;
  }
  check(codewords[9] % 2 == 0 && codewords[9] / 2 < 636);
  if (codewords[0] >= 659) {
    frame_check |= 1 << 10;
    codewords[0] -= 659;
  }
  check(codewords[0] <= 658);

  ImbValue value = static_cast<ImbValue>(codewords[0]);
  for (int i = 1; i <= 8; ++i) {
    check(codewords[i] < 1365);
    value = value * 1365 + static_cast<ImbValue>(codewords[i]);
  }
  value = value * 636 + static_cast<ImbValue>(codewords[9] / 2);
  check(crc11(value) == frame_check);

  tracking->assign(20, '0');
  for (int i = 19; i >= 2; --i) {
    (*tracking)[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  (*tracking)[1] = static_cast<char>('0' + value % 5);
  value /= 5;
  (*tracking)[0] = static_cast<char>('0' + value % 10);
  value /= 10;

  // Each routing length owns a range just above the shorter ones.
  uint64_t r = static_cast<uint64_t>(value);
  check(value == r);
  int length = 0;
  if (r >= 1000100001) {
    r -= 1000100001;
    length = 11;
  } else if (r >= 100001) {
    r -= 100001;
    length = 9;
  } else if (r >= 1) {
    r -= 1;
    length = 5;
  }
  routing->assign(static_cast<size_t>(length), '0');
  for (int i = length - 1; i >= 0; --i) {
    (*routing)[static_cast<size_t>(i)] = static_cast<char>('0' + r % 10);
    r /= 10;
  }
  check(r == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find_first_of(std::string_view("\0\t", 2));
  std::string_view tracking = input.substr(0, cut);
  std::string_view routing =
      cut == std::string_view::npos ? "" : input.substr(cut + 1);

  std::string problem = check_imb(tracking, routing);
  if (!valid_tracking(tracking)) {
    check(problem.starts_with("tracking code: "));
  } else if (!valid_routing(routing)) {
    check(problem.starts_with("routing code: "));
  } else {
    check(problem.empty());
  }
  if (!problem.empty()) {
    check(problem.find('\n') == std::string::npos);
    return 0;
  }

  std::string bars = encode_imb(tracking, routing);
  check(bars.size() == IMB_BAR_COUNT);
  check(bars.find_first_not_of("FADT") == std::string::npos);

  std::string decoded_tracking, decoded_routing;
  decode(bars, &decoded_tracking, &decoded_routing);
  check(decoded_tracking == tracking);
  check(decoded_routing == routing);

  // The drawing has one black rectangle a bar, sized by its letter.
  std::string out = testing_support::capture(
      [&] { draw_imb(pcl::BARCODE_COLUMN, pcl::BARCODE_ROW, bars); });
  std::vector<testing_support::Rect> rects;
  check(testing_support::parse_drawing(out, &rects));
  check(rects.size() == IMB_BAR_COUNT);
  for (size_t i = 0; i < rects.size(); ++i) {
    const testing_support::Rect& r = rects[i];
    bool ascends = bars[i] == 'F' || bars[i] == 'A';
    bool descends = bars[i] == 'F' || bars[i] == 'D';
    check(r.x == 750 + 14 * static_cast<int>(i) && r.width == 6 && r.fill == 0);
    check(r.y == (ascends ? 1500 : 1515));
    check(r.y + r.height == (descends ? 1544 : 1529));
  }
  return 0;
}

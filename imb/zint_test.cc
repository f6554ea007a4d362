// Compares the bars of the built imb with those of Debian's zint, an
// encoder written apart from ours, for the published examples and for
// random codes of every routing length.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "testing/imb_examples.h"
#include "testing/run_program.h"

namespace {

using testing_support::run_to_file;
using testing_support::run_tool;

// Turns zint's dump into bar letters. The dump has three rows of hex digits,
// each digit four columns, the most significant first: the ascenders, the
// tracker and the descenders, with a bar on every even column.
std::string zint_bars(const std::string& tracking, const std::string& routing) {
  std::string data = routing.empty() ? tracking : tracking + "-" + routing;
  auto r = run_tool(ZINT, {"-b", "USPS_IMAIL", "--dump", "-d", data});
  EXPECT_EQ(0, r.status) << r.err;
  std::vector<std::string> rows;
  std::string row;
  for (char c : r.out) {
    if (c == '\n') {
      rows.push_back(row);
      row.clear();
    } else if (c != ' ') {
      int digit = c <= '9' ? c - '0' : c - 'A' + 10;
      for (int bit = 3; bit >= 0; --bit) row += (digit >> bit) & 1 ? '1' : '0';
    }
  }
  EXPECT_EQ(3u, rows.size()) << r.out;
  if (rows.size() != 3) return "";
  std::string bars;
  for (size_t column = 0; column < rows[1].size(); column += 2) {
    if (rows[1][column] != '1') break;
    bool ascends = rows[0][column] == '1';
    bool descends = rows[2][column] == '1';
    bars += descends ? (ascends ? 'F' : 'D') : (ascends ? 'A' : 'T');
  }
  return bars;
}

std::string imb_bars(const std::string& tracking, const std::string& routing) {
  std::vector<std::string> args = {tracking};
  if (!routing.empty()) args.push_back(routing);
  auto r = run_to_file(IMB_PATH, args);
  EXPECT_EQ(0, r.status) << r.err;
  if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r.out;
}

TEST(ImbZintTest, PublishedExamples) {
  for (const testing_support::ImbExample& e : testing_support::IMB_EXAMPLES) {
    SCOPED_TRACE(std::string(e.tracking) + " " + e.routing);
    std::string ours = imb_bars(e.tracking, e.routing);
    EXPECT_EQ(e.bars, ours);
    EXPECT_EQ(zint_bars(e.tracking, e.routing), ours);
  }
}

// Codeword I at the last entry of table I and the first and last of table
// II.
TEST(ImbZintTest, CodewordsAtTheEndsOfTheTables) {
  for (const char* tracking : {"00000000000000817896", "00000000000000818532",
                               "00000000000000867504"}) {
    SCOPED_TRACE(tracking);
    EXPECT_EQ(zint_bars(tracking, ""), imb_bars(tracking, ""));
  }
}

TEST(ImbZintTest, RandomCodes) {
  std::mt19937 random(3200);
  std::uniform_int_distribution<int> digit(0, 9);
  std::uniform_int_distribution<int> low_digit(0, 4);
  const size_t ROUTING_LENGTHS[] = {0, 5, 9, 11};
  for (int i = 0; i < 200; ++i) {
    std::string tracking;
    for (int n = 0; n < 20; ++n)
      tracking +=
          static_cast<char>('0' + (n == 1 ? low_digit(random) : digit(random)));
    std::string routing;
    for (size_t n = ROUTING_LENGTHS[i % 4]; n > 0; --n)
      routing += static_cast<char>('0' + digit(random));
    SCOPED_TRACE(tracking + " " + routing);
    std::string ours = imb_bars(tracking, routing);
    ASSERT_EQ(65u, ours.size());
    EXPECT_EQ(zint_bars(tracking, routing), ours);
  }
}

}  // namespace

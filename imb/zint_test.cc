// Compares the bars of the built imb with those of Debian's zint, an
// encoder written apart from ours, for the published examples and for
// random codes of every routing length.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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
  struct Case {
    const char* tracking;
    const char* routing;
  } cases[] = {
      {"01234567094987654321", ""},
      {"01234567094987654321", "01234"},
      {"01234567094987654321", "012345678"},
      {"01234567094987654321", "01234567891"},
      {"53379777234994544928", "51135759461"},
      {"00000000000000000000", ""},
      {"94999999999999999999", "99999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tracking) + " " + c.routing);
    std::string ours = imb_bars(c.tracking, c.routing);
    EXPECT_EQ(65u, ours.size());
    EXPECT_EQ(zint_bars(c.tracking, c.routing), ours);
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

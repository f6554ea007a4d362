// Runs the built imb with --batch and checks that a list prints what the
// same codes print as separate runs, but for invalid lines, which print
// nothing and are reported with their place in the list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testing/batch_list.h"
#include "testing/run_program.h"

namespace {

using testing_support::read_file;
using testing_support::run;
using testing_support::run_to_file;
using testing_support::RunResult;
using testing_support::TempDir;

std::string digits(std::mt19937& random, int n) {
  std::uniform_int_distribution<int> digit(0, 9);
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + digit(random));
  return s;
}

// A random mail piece, valid or not: the tracking code and the routing code,
// empty for none.
std::vector<std::string> random_piece(std::mt19937& random) {
  std::uniform_int_distribution<int> roll(0, 99);
  static const int ROUTING[] = {0, 5, 9, 11};
  std::string tracking = digits(random, 20);
  tracking[1] = static_cast<char>('0' + roll(random) % 5);
  std::string routing = digits(random, ROUTING[roll(random) % 4]);
  int fault = roll(random);
  if (fault < 5) tracking.pop_back();
  if (fault >= 5 && fault < 10) tracking[1] = '7';
  if (fault >= 10 && fault < 15) routing = digits(random, 7);
  if (fault >= 15 && fault < 18) routing = "1234B";
  return {tracking, routing};
}

TEST(ImbBatchTest, PrintsWhatSeparateRunsPrintButInvalidLines) {
  TempDir dir;
  std::string list_path = dir.path() + "/list.txt";
  std::string queue = dir.path() + "/queue.pcl";
  std::mt19937 random(2013);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::remove(queue.c_str());
    std::vector<std::string> lines;
    std::vector<RunResult> alone;
    for (int i = 0; i < 20; ++i) {
      std::vector<std::string> piece = random_piece(random);
      lines.push_back(piece[1].empty() ? piece[0] : piece[0] + "\t" + piece[1]);
      alone.push_back(run_to_file(IMB_PATH, piece));
    }
    testing_support::BatchList list = testing_support::make_list(lines, random);
    std::ofstream(list_path, std::ios::binary) << list.text;
    std::string printer, out, err;
    bool invalid = false;
    for (size_t i = 0; i < alone.size(); ++i) {
      printer += alone[i].printer;
      out += alone[i].out;
      if (alone[i].status == 1) {
        invalid = true;
        // "imb: why" becomes "imb: LIST:N: why".
        err += "imb: " + list_path + ":" + std::to_string(list.numbers[i]) +
               ":" + alone[i].err.substr(4);
      }
    }
    RunResult r = run(IMB_PATH, {"--batch", list_path}, queue.c_str());
    EXPECT_EQ(invalid ? 1 : 0, r.status);
    EXPECT_EQ(err, r.err);
    EXPECT_EQ(out, r.out);
    EXPECT_TRUE(printer == read_file(queue));
  }
}

TEST(ImbBatchTest, OnlyInvalidLinesNeverOpenThePrinter) {
  TempDir dir;
  std::string queue = dir.path() + "/queue.pcl";
  std::string list =
      "0123\n\n07234567094987654321\n01234567094987654321\t0123456\n";
  testing_support::RunOptions options;
  options.printer = queue.c_str();
  options.input = &list;
  RunResult r = run(IMB_PATH, {"--batch"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(
      "imb: standard input:1: tracking code: 4 digits, need 20\n"
      "imb: standard input:3: tracking code: second digit 7, must be 0-4\n"
      "imb: standard input:4: routing code: 7 digits, need 0, 5, 9 or 11\n",
      r.err);
  EXPECT_NE(0, access(queue.c_str(), F_OK));
}

}  // namespace

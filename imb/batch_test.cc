// Runs the built imb with --batch and checks that a list prints what the
// same codes print as separate runs, but for invalid lines, which print
// nothing and are reported with their place in the list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "testing/batch_check.h"
#include "testing/loopback_printer.h"
#include "testing/run_program.h"

namespace {

using testing_support::run;
using testing_support::RunResult;
using testing_support::TempDir;

std::string digits(std::mt19937& random, int n) {
  std::uniform_int_distribution<int> digit(0, 9);
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + digit(random));
  return s;
}

// A random mail piece, valid or not: its line and its separate run's words,
// the tracking code and the routing code, empty for none.
testing_support::Piece random_piece(std::mt19937& random) {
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
  return {routing.empty() ? tracking : tracking + "\t" + routing,
          {tracking, routing}};
}

TEST(ImbBatchTest, PrintsWhatSeparateRunsPrintButInvalidLines) {
  testing_support::expect_batch_prints_what_separate_runs_print(
      {IMB_PATH, "imb", 0, 1}, 2013, random_piece);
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

TEST(ImbBatchTest, NetworkPrinterWithStderrClosedGetsOnlyThePages) {
  // The list comes on stdin and holds an invalid line, whose message goes
  // to fd 2; with fd 2 closed, that descriptor must never be the printer's.
  std::string good = "01234567094987654321\t01234567891";
  std::string list = good + "\n0123\n" + good + "\n";
  std::string page = testing_support::run_to_file(
                         IMB_PATH, {"01234567094987654321", "01234567891"})
                         .printer;
  testing_support::LoopbackPrinter printer(
      testing_support::LoopbackPrinter::TAKE_JOBS);
  testing_support::RunOptions options;
  options.printer = printer.uri().c_str();
  options.input = &list;
  options.closed = {2};
  RunResult r = run(IMB_PATH, {"--batch"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(std::vector<std::string>{page + page}, printer.finish());
}

}  // namespace

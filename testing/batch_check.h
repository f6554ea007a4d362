// Checks for the tests of --batch: that a batch prints what the same lines
// print as separate runs, and the line a batch ends with when its printer
// fails.
#ifndef TESTING_BATCH_CHECK_H_
#define TESTING_BATCH_CHECK_H_

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "testing/batch_list.h"
#include "testing/run_program.h"

namespace testing_support {

// One line of a batch, and the arguments of the separate run that prints
// the same piece.
struct Piece {
  std::string line;
  std::vector<std::string> args;
};

// What a program promises of its batch next to separate runs.
struct BatchProgram {
  std::string path;
  // The name that begins the program's messages.
  std::string name;
  // The status of a run that printed its page, and of a batch of such.
  int done;
  // The status of a batch in which some run ended otherwise.
  int rejected;
};

// Makes rounds of random pieces with `make_piece`, runs each piece on its
// own and all of them as one batch, from a list with LF and CRLF ends and
// blank lines, and checks that the batch prints what the runs print: their
// stdout in order and the pages of the runs that ended with `done`. A run
// that ended otherwise has its page left off the printer, and its stderr,
// "NAME: why", comes as "NAME: LIST:N: why", naming its line.
inline void expect_batch_prints_what_separate_runs_print(
    const BatchProgram& program, unsigned seed,
    const std::function<Piece(std::mt19937&)>& make_piece) {
  TempDir dir;
  std::string list_path = dir.path() + "/list.txt";
  std::string queue = dir.path() + "/queue.pcl";
  std::mt19937 random(seed);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::remove(queue.c_str());
    std::vector<std::string> lines;
    std::vector<RunResult> alone;
    for (int i = 0; i < 20; ++i) {
      Piece piece = make_piece(random);
      lines.push_back(piece.line);
      alone.push_back(run_to_file(program.path, piece.args));
    }
    BatchList list = make_list(lines, random);
    std::ofstream(list_path, std::ios::binary) << list.text;
    std::string printer, out, err;
    bool rejected = false;
    const std::string prefix = program.name + ": ";
    for (size_t i = 0; i < alone.size(); ++i) {
      out += alone[i].out;
      if (alone[i].status == program.done) {
        printer += alone[i].printer;
        continue;
      }
      rejected = true;
      if (alone[i].err.empty()) continue;
      ASSERT_TRUE(alone[i].err.starts_with(prefix)) << alone[i].err;
      err += prefix + list_path + ":" + std::to_string(list.numbers[i]) + ": " +
             alone[i].err.substr(prefix.size());
    }
    RunResult r = run(program.path, {"--batch", list_path}, queue.c_str());
    EXPECT_EQ(rejected ? program.rejected : program.done, r.status);
    EXPECT_EQ(err, r.err);
    EXPECT_EQ(out, r.out);
    EXPECT_TRUE(printer == read_file(queue));
  }
}

// Reads the one line on stderr of a batch whose printer failed: `head`, then
// the pages the printer holds, " after N pages" (" after 1 page"), or, from a
// spooler that failed, "; it had read N pages", and the line end. Returns N,
// or -1 when `err` is not that line.
inline long pages_before_failure(const std::string& err,
                                 const std::string& head) {
  for (const char* lead : {" after ", "; it had read "}) {
    std::string start = head + lead;
    if (!err.starts_with(start)) continue;
    std::string rest = err.substr(start.size());
    size_t digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos) return -1;
    long pages = std::stol(rest.substr(0, digits));
    std::string unit = pages == 1 ? " page\n" : " pages\n";
    return rest.substr(digits) == unit ? pages : -1;
  }
  return -1;
}

}  // namespace testing_support

#endif  // TESTING_BATCH_CHECK_H_

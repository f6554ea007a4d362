// Runs the built VORKEL with --batch and checks that a list prints what the
// same texts print as separate runs, but for the texts it rejects, which it
// leaves off the printer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testing/batch_check.h"
#include "testing/code39_alphabet.h"
#include "testing/run_program.h"

namespace {

using testing_support::read_file;
using testing_support::run;
using testing_support::run_to_file;
using testing_support::RunResult;
using testing_support::TempDir;

// A random code string: characters of the table, and now and then one that
// is not, such as a lower-case letter or a space.
std::string random_text(std::mt19937& random) {
  const std::string& alphabet = testing_support::CODE39_ALPHABET;
  static const std::string STRANGERS = "a z&?\x80\t";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> roll(0, 99);
  std::string text = "*";
  for (int n = roll(random) % 12; n > 0; --n) text += alphabet[pick(random)];
  if (roll(random) < 25)
    text.insert(1 + roll(random) % text.size(), 1,
                STRANGERS[roll(random) % STRANGERS.size()]);
  return text + "*";
}

TEST(VorkelBatchTest, PrintsWhatSeparateRunsPrintButRejectedTexts) {
  testing_support::expect_batch_prints_what_separate_runs_print(
      {VORKEL_PATH, "VORKEL", 2, 1}, 39, [](std::mt19937& random) {
        std::string text = random_text(random);
        return testing_support::Piece{text, {text}};
      });
}

// A line too long for the page is named on stderr, as the batch names the
// lines it cannot take, and sends nothing.
TEST(VorkelBatchTest, TextTooLongForThePage) {
  TempDir dir;
  std::string list_path = dir.path() + "/list.txt";
  std::string queue = dir.path() + "/queue.pcl";
  std::string longest(34, 'W');
  std::ofstream(list_path) << "*A*\n"
                           << std::string(35, 'A') << "\n"
                           << longest << "\n";
  RunResult r = run(VORKEL_PATH, {"--batch", list_path}, queue.c_str());
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("VORKEL: " + list_path +
                ":2: string too long: at most 34 characters fit\n",
            r.err);
  EXPECT_TRUE(run_to_file(VORKEL_PATH, {"*A*"}).printer +
                  run_to_file(VORKEL_PATH, {longest}).printer ==
              read_file(queue));
}

TEST(VorkelBatchTest, OnlyRejectedTextsNeverOpenThePrinter) {
  TempDir dir;
  std::string queue = dir.path() + "/queue.pcl";
  std::string list = "*a*\n\nabc\n" + std::string(35, 'A') + "\n";
  testing_support::RunOptions options;
  options.printer = queue.c_str();
  options.input = &list;
  RunResult r = run(VORKEL_PATH, {"--batch"}, options);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(
      "Non-Vorkel character in string.\nNon-Vorkel character in string.\n",
      r.out);
  EXPECT_EQ(
      "VORKEL: standard input:4: string too long: at most 34 characters fit\n",
      r.err);
  EXPECT_NE(0, access(queue.c_str(), F_OK));
}

}  // namespace

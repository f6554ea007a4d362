// Runs the built morvik with --batch and checks that a list prints what the
// same pieces print as separate runs, in one job.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testing/batch_check.h"
#include "testing/cups_server.h"
#include "testing/loopback_printer.h"
#include "testing/run_program.h"

namespace {

using testing_support::Piece;
using testing_support::read_file;
using testing_support::run;
using testing_support::run_to_file;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// A random mail piece, valid or not: its line and its separate run's words.
Piece random_piece(std::mt19937& random) {
  static const char* const ADDRESSES[] = {"4417 Birch Lane",
                                          "Main Street",
                                          "Apt 5, 1200 Main Street",
                                          "123456 Oak Road",
                                          "",
                                          "\t7 Tab Street"};
  std::uniform_int_distribution<int> roll(0, 99);
  std::string zip;
  int length = std::uniform_int_distribution<int>(3, 11)(random);
  for (int i = 0; i < length; ++i)
    zip += static_cast<char>('0' + roll(random) % 10);
  // Odd ZIPs: a letter, a dash, a space, frame characters.
  int odd = roll(random);
  if (odd < 8) zip[0] = 'A';
  if (odd >= 8 && odd < 14) zip = zip.substr(0, 3) + "-" + zip.substr(3);
  if (odd >= 14 && odd < 18) zip = zip.substr(0, 2) + " " + zip.substr(2);
  if (odd >= 18 && odd < 20) zip = std::string("**") + zip;
  int choice = roll(random) % 7;
  if (choice == 6) return {zip, {zip, ""}};
  std::string address = ADDRESSES[choice];
  return {zip + "\t" + address, {zip, address}};
}

// A list of `n` copies of the same piece.
std::string copies(int n) {
  std::string list;
  for (int i = 0; i < n; ++i) list += "12345\t1 Main Street\n";
  return list;
}

class MorvikBatchTest : public ::testing::Test {
 protected:
  // Runs a batch of `list` from a file and returns what it did.
  RunResult batch(const std::string& list, const RunOptions& base = {}) {
    std::ofstream(list_path(), std::ios::binary) << list;
    RunOptions options = base;
    if (options.printer == nullptr) options.printer = queue_path().c_str();
    RunResult r = run(MORVIK_PATH, {"--batch", list_path()}, options);
    r.printer = read_file(queue_path());
    return r;
  }

  std::string list_path() const { return dir_.path() + "/list.txt"; }
  const std::string& queue_path() {
    queue_ = dir_.path() + "/queue.pcl";
    return queue_;
  }

  TempDir dir_;
  std::string queue_;
};

// A rejected ZIP still prints its page and ends with 2, so every page of
// the separate runs is in the batch.
TEST_F(MorvikBatchTest, PrintsWhatSeparateRunsPrint) {
  testing_support::expect_batch_prints_what_separate_runs_print(
      {MORVIK_PATH, "morvik", 2, 2}, 12, random_piece);
}

TEST_F(MorvikBatchTest, Inputs) {
  std::string page = run_to_file(MORVIK_PATH, {"12345", ""}).printer;
  struct Case {
    const char* name;
    std::string list;
    std::string out;
    std::string err;
    int pages;
  } cases[] = {
      {"empty", "", "", "", 0},
      {"blank lines only", "\n \t\n\r\n", "", "", 0},
      {"no final line end", "12345\n12345", "*123455*\n*123455*\n", "", 2},
      {"a 1 MB line", "12345\n" + std::string(1 << 20, '7') + "\n12345\n",
       "*123455*\n*123455*\n",
       "morvik: LIST:2: line longer than 262144 bytes\n", 2},
      {"a NUL byte", "12345\n" + std::string(1, '\0') + "12345\n12345",
       "*123455*\n*123455*\n", "morvik: LIST:2: line holds a NUL byte\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(queue_path().c_str());
    RunResult r = batch(c.list);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(c.out, r.out);
    std::string err = c.err;
    if (size_t at = err.find("LIST"); at != std::string::npos)
      err.replace(at, 4, list_path());
    EXPECT_EQ(err, r.err);
    std::string pages;
    for (int i = 0; i < c.pages; ++i) pages += page;
    EXPECT_EQ(pages, r.printer);
  }
}

TEST_F(MorvikBatchTest, StandardInputFromAPipe) {
  std::string list = "12345\n987650432\t4417 Birch Lane\r\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--batch"}, {"--batch", "-"}}) {
    SCOPED_TRACE(args.size());
    std::remove(queue_path().c_str());
    RunOptions options;
    options.printer = queue_path().c_str();
    options.input = &list;
    RunResult r = run(MORVIK_PATH, args, options);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("*123455*\n*987650432178*\n", r.out);
    EXPECT_EQ(
        run_to_file(MORVIK_PATH, {"12345", ""}).printer +
            run_to_file(MORVIK_PATH, {"987650432", "4417 Birch Lane"}).printer,
        read_file(queue_path()));
  }
}

TEST_F(MorvikBatchTest, NetworkPrinterGetsTheWholeBatchInOneJob) {
  std::ofstream(list_path()) << copies(50);
  std::string pages;
  for (int i = 0; i < 50; ++i)
    pages += run_to_file(MORVIK_PATH, {"12345", "1 Main Street"}).printer;
  EXPECT_EQ(pages, testing_support::print_over_socket(
                       MORVIK_PATH, {"--batch", list_path()}));
}

TEST_F(MorvikBatchTest, CupsRawQueueGetsTheWholeBatchInOneJob) {
  std::ofstream(list_path()) << copies(1000);
  testing_support::expect_printed_through_cups(MORVIK_PATH,
                                               {"--batch", list_path()});
}

TEST_F(MorvikBatchTest, MissingListNeverOpensThePrinter) {
  std::string missing = dir_.path() + "/no-such-list.txt";
  RunResult r = run(MORVIK_PATH, {"--batch", missing}, queue_path().c_str());
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("morvik: " + missing + ": No such file or directory\n", r.err);
  EXPECT_NE(0, access(queue_path().c_str(), F_OK));
}

TEST_F(MorvikBatchTest, PrinterThatFailsMidBatch) {
  std::string page = run_to_file(MORVIK_PATH, {"12345", ""}).printer;
  std::ofstream(list_path()) << copies(1000);
  // A queue file that can hold about 100 pages.
  std::string limit = "ulimit -f " + std::to_string(100 * page.size() / 512) +
                      "; exec \"$0\" \"$@\"";
  RunResult full =
      run("/bin/sh", {"-c", limit, MORVIK_PATH, "--batch", list_path()},
          queue_path().c_str());
  EXPECT_EQ(255, full.status);
  std::string printed = read_file(queue_path());
  ASSERT_EQ(0u, printed.size() % page.size());
  size_t pages = printed.size() / page.size();
  EXPECT_GT(pages, 90u);
  EXPECT_EQ("morvik: printer " + queue_path() + ": File too large after " +
                std::to_string(pages) + " pages\n",
            full.err);
  std::string whole;
  for (size_t i = 0; i < pages; ++i) whole += page;
  EXPECT_TRUE(printed == whole);

  std::string spooler = "|head -c 100000 >/dev/null; exit 1";
  RunOptions options;
  options.printer = spooler.c_str();
  RunResult early = run(MORVIK_PATH, {"--batch", list_path()}, options);
  EXPECT_EQ(255, early.status);
  // A spooler that fails holds nothing for sure; the line says how many
  // pages it had read: at least what head kept.
  long read = testing_support::pages_before_failure(
      early.err,
      "morvik: printer " + spooler + ": spooler exited with status 1");
  EXPECT_GE(read, static_cast<long>(100000 / page.size())) << early.err;
  EXPECT_LT(read, 1000) << early.err;
}

TEST_F(MorvikBatchTest, StandardOutputThatFailsStopsTheBatch) {
  std::ofstream(list_path()) << copies(10000);
  struct Case {
    const char* output;
    bool broken_pipe;
    const char* why;
  } cases[] = {
      {"/dev/full", false, "No space left on device"},
      // A reader that is gone is a failed write, not a silent death.
      {nullptr, true, "Broken pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::remove(queue_path().c_str());
    RunOptions options;
    options.printer = queue_path().c_str();
    options.output = c.output;
    options.output_to_closed_pipe = c.broken_pipe;
    RunResult r = run(MORVIK_PATH, {"--batch", list_path()}, options);
    EXPECT_EQ(255, r.status);
    // The first echo is lost before its page is handed over, so the printer
    // holds nothing that stdout does not log.
    EXPECT_EQ(
        std::string("morvik: standard output: ") + c.why + " after 0 pages\n",
        r.err);
    EXPECT_EQ("", read_file(queue_path()));
  }
  // An echo lost later, when the reader of stdout goes, stops the batch
  // before its page, and the line counts the pages the printer holds.
  std::string page = run_to_file(MORVIK_PATH, {"12345", ""}).printer;
  std::string queue = queue_path();
  std::remove(queue.c_str());
  RunResult r = run("/bin/sh",
                    {"-c", "\"$0\" --batch \"$1\" | head -c 100 >/dev/null",
                     MORVIK_PATH, list_path()},
                    queue.c_str());
  std::string held = read_file(queue);
  long pages = static_cast<long>(held.size() / page.size());
  EXPECT_EQ(0u, held.size() % page.size());
  EXPECT_EQ("morvik: standard output: Broken pipe after " +
                std::to_string(pages) + (pages == 1 ? " page\n" : " pages\n"),
            r.err);
  EXPECT_LT(pages, 10000);
}

TEST_F(MorvikBatchTest, MemoryStaysBoundedWithTheList) {
  RunOptions options;
  options.printer = "/dev/null";
  options.output = "/dev/null";
  // A sanitizer build keeps freed memory back for a while, which is not the
  // program's own.
  options.env = {"ASAN_OPTIONS=quarantine_size_mb=0"};
  long peak[2];
  for (int lines : {10, 100000}) {
    // Lines of some 230 bytes: 23 MB of list in all.
    std::string line = "12345\t1 " + std::string(220, 'x') + "\n";
    std::ofstream list(list_path());
    for (int i = 0; i < lines; ++i) list << line;
    list.close();
    RunResult r = run(MORVIK_PATH, {"--batch", list_path()}, options);
    EXPECT_EQ(2, r.status);
    peak[lines == 10 ? 0 : 1] = r.max_rss_kb;
  }
  // A generous bound: the program keeps one line and one page at a time,
  // so ten thousand times the list needs hardly more memory.
  EXPECT_LT(peak[1], peak[0] + 8 * 1024) << peak[0];
}

}  // namespace

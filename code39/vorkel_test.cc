// Runs the built VORKEL as a process and checks its stdout, its printer bytes
// and its status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "code39/code39.h"
#include "pcl/page_layer.h"
#include "testing/batch_check.h"
#include "testing/capture_sink.h"
#include "testing/cups_server.h"
#include "testing/loopback_printer.h"
#include "testing/options_check.h"
#include "testing/pcl_bytes.h"
#include "testing/printer_faults.h"
#include "testing/run_program.h"

namespace {

using testing_support::count;
using testing_support::PAGE_BEGIN;
using testing_support::PAGE_END;
using testing_support::POSITION_25_30;
using testing_support::run;
using testing_support::run_to_file;
using testing_support::TempDir;

const std::string REJECTED = "Non-Vorkel character in string.\n";

TEST(VorkelTest, UsageHelpAndVersion) {
  testing_support::expect_usage_help_and_version(
      VORKEL_PATH, "VORKEL", "USAGE: VORKEL <code string>\n", {{}});
}

TEST(VorkelTest, Runs) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int rectangles;
    int status;
  } cases[] = {
      {{"*A*"}, "", 30, 2},
      {{"*A*", "*B*", "ignored"}, "", 30, 2},
      {{""}, "", 0, 2},
      {{"A"}, "", 10, 2},
      {{"-A-"}, "", 30, 2},
      // The longest text that fits across the page.
      {{std::string(34, 'W')}, "", 340, 2},
      {{"*a*"}, REJECTED, 10, 1},
      // Every byte is tried in the renderer's own tests; these cross the
      // command line unchanged.
      {{","}, "", 10, 2},
      {{"\xff"}, REJECTED, 0, 1},
      {{"abc"}, REJECTED, 0, 1},
      {{"*HELLO WORLD*"}, REJECTED, 60, 1},
      // Words that look like options keep their ordinary meaning.
      {{"--HELP"}, "", 60, 2},
      {{"-h"}, REJECTED, 10, 1},
      {{"*A*", "--help"}, "", 30, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto r = run_to_file(VORKEL_PATH, c.args);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(PAGE_BEGIN.size(), r.printer.find(POSITION_25_30));
    EXPECT_EQ(c.rectangles, count(r.printer, "P"));
    // A rejected text leaves its page without the reset.
    EXPECT_EQ(c.status == 2, r.printer.ends_with(PAGE_END));
  }
}

// A text whose bars would run past the page's right edge is refused before
// the printer is opened, whatever its characters.
TEST(VorkelTest, TextTooLongForThePage) {
  TempDir dir;
  std::string printer = dir.path() + "/printer.pcl";
  // Framed, and with a character that has no pattern: the length is
  // checked first.
  std::string framed = std::string(35, 'W'), stranger(35, 'A');
  framed.front() = framed.back() = '*';
  stranger[1] = 'a';
  for (const std::string& text :
       {std::string(35, 'A'), framed, stranger, std::string(100000, '*')}) {
    SCOPED_TRACE(text.substr(0, 40));
    auto r = run(VORKEL_PATH, {text}, printer.c_str());
    EXPECT_EQ("String too long: at most 34 characters fit.\n", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(0, access(printer.c_str(), F_OK));
  }
}

// The page is the renderer's drawing of the first argument, and nothing
// else, between the page start and its end.
TEST(VorkelTest, PageByteForByte) {
  std::string drawing = testing_support::capture(
      [] { draw_code39(pcl::BARCODE_COLUMN, pcl::BARCODE_ROW, "*A*"); });
  EXPECT_EQ(PAGE_BEGIN + drawing + PAGE_END,
            run_to_file(VORKEL_PATH, {"*A*"}).printer);
  EXPECT_EQ(PAGE_BEGIN + drawing + PAGE_END,
            run_to_file(VORKEL_PATH, {"*A*", "*B*"}).printer);
}

TEST(VorkelTest, PrinterFaults) {
  testing_support::expect_printer_faults(VORKEL_PATH, {"*A*"}, "VORKEL", "");
  // A printer that failed outranks a rejected text.
  auto r = run(VORKEL_PATH, {"*a*"}, "/dev/full");
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(REJECTED, r.out);
  EXPECT_EQ("VORKEL: printer /dev/full: No space left on device\n", r.err);
}

TEST(VorkelTest, NetworkPrinterGetsThePage) {
  for (const char* text : {"*HELLO-42*", "*a*"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(run_to_file(VORKEL_PATH, {text}).printer,
              testing_support::print_over_socket(VORKEL_PATH, {text}));
  }
}

TEST(VorkelTest, CupsRawQueueGetsThePage) {
  testing_support::expect_printed_through_cups(VORKEL_PATH, {"*HELLO-42*"});
}

TEST(VorkelTest, HostileCommandLines) {
  TempDir dir;
  std::string planted = dir.path() + "/pwned";
  struct Case {
    std::string text;
    std::string out;
    int rectangles;
    int status;
  } cases[] = {
      {"$(touch " + planted + ")", REJECTED, 10, 1},
      {"*A;B*", REJECTED, 20, 1},
      {"`touch " + planted + "`", REJECTED, 0, 1},
      {"*A\tB*", REJECTED, 20, 1},
      {"\"*A*\"", REJECTED, 0, 1},
      {"'*A*'", REJECTED, 0, 1},
      {"*A*\n", REJECTED, 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    auto r = run_to_file(VORKEL_PATH, {c.text});
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.rectangles, count(r.printer, "P"));
  }
  EXPECT_NE(0, access(planted.c_str(), F_OK));
}

// A batch far larger than a pipe holds: 300 pages of the longest text, some
// 8 KB each. Returns the list's path.
std::string long_batch(const TempDir& dir) {
  std::string path = dir.path() + "/list.txt";
  std::ofstream list(path);
  for (int i = 0; i < 300; ++i) list << std::string(34, 'W') << "\n";
  return path;
}

TEST(VorkelTest, FifoReaderThatHangsUpMidBatch) {
  TempDir dir;
  std::string fifo = dir.path() + "/printer";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    int fd = open(fifo.c_str(), O_RDONLY);
    char buffer[1000];
    while (read(fd, buffer, sizeof buffer) < 0) {
    }
    _exit(0);
  }
  auto r = run(VORKEL_PATH, {"--batch", long_batch(dir)}, fifo.c_str());
  waitpid(reader, nullptr, 0);
  EXPECT_EQ("", r.out);
  EXPECT_LE(0, testing_support::pages_before_failure(
                   r.err, "VORKEL: printer " + fifo + ": Broken pipe"))
      << r.err;
  EXPECT_EQ(255, r.status);
}

TEST(VorkelTest, SpoolerKilledWhileReading) {
  TempDir dir;
  std::string spooler = "|head -c 1000 >/dev/null; kill -9 $$";
  auto r = run(VORKEL_PATH, {"--batch", long_batch(dir)}, spooler.c_str());
  EXPECT_EQ("", r.out);
  // The spooler's death outranks the broken pipe it caused: one line.
  EXPECT_LE(0, testing_support::pages_before_failure(
                   r.err, "VORKEL: printer " + spooler +
                              ": spooler killed by signal 9"))
      << r.err;
  EXPECT_EQ(255, r.status);
}

}  // namespace

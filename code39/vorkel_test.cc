// Runs the built VORKEL as a process and checks its stdout, its printer bytes
// and its status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/capture_sink.h"
#include "testing/code39_alphabet.h"
#include "testing/cups_server.h"
#include "testing/loopback_printer.h"
#include "testing/options_check.h"
#include "testing/pcl_bytes.h"
#include "testing/run_program.h"

namespace {

using testing_support::count;
using testing_support::PAGE_BEGIN;
using testing_support::PAGE_END;
using testing_support::POSITION_25_30;
using testing_support::read_file;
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
      {{"*a*"}, REJECTED, 10, 1},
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

TEST(VorkelTest, SameBytesAsTwoArgumentsAndOne) {
  auto one = run_to_file(VORKEL_PATH, {"*A*"});
  auto two = run_to_file(VORKEL_PATH, {"*A*", "*B*"});
  EXPECT_EQ(one.printer, two.printer);
  EXPECT_EQ(
      PAGE_BEGIN.size() + POSITION_25_30.size() + 30 * 23 + PAGE_END.size(),
      one.printer.size());
}

TEST(VorkelTest, EveryByteValueAsAOneCharacterString) {
  // Byte 0 cannot be passed on a command line; it stands for the empty text.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string text = b == 0 ? "" : std::string(1, static_cast<char>(b));
    bool accepted = b == 0 || testing_support::CODE39_ALPHABET.find(text[0]) !=
                                  std::string::npos;
    auto r = run_to_file(VORKEL_PATH, {text});
    EXPECT_EQ(accepted ? "" : REJECTED, r.out);
    EXPECT_EQ(accepted ? 2 : 1, r.status);
    EXPECT_TRUE(r.printer.starts_with(PAGE_BEGIN + POSITION_25_30));
    EXPECT_EQ(accepted && b != 0 ? 10 : 0, count(r.printer, "P"));
    EXPECT_EQ(accepted, r.printer.ends_with(PAGE_END));
  }
}

TEST(VorkelTest, PrinterFailureOutranksTheRejection) {
  struct Case {
    const char* text;
    const char* printer;
    std::string out;
    std::string err;
  } cases[] = {
      {"*A*", "/dev/full", "",
       "VORKEL: printer /dev/full: No space left on device\n"},
      {"*a*", "/dev/full", REJECTED,
       "VORKEL: printer /dev/full: No space left on device\n"},
      {"*A*", "/no/such/dir/p.pcl", "",
       "VORKEL: printer /no/such/dir/p.pcl: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.printer);
    auto r = run(VORKEL_PATH, {c.text}, c.printer);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.err, r.err);
  }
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
      {std::string(100000, 'a'), REJECTED, 0, 1},
      {std::string(100000, 'A') + "a", REJECTED, 1000000, 1},
      {std::string(100000, '*'), "", 1000000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    auto r = run_to_file(VORKEL_PATH, {c.text});
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.rectangles, count(r.printer, "P"));
    // However long the text, no bar is sent left of where it began.
    EXPECT_EQ(0, count(r.printer, "*p-"));
  }
  EXPECT_NE(0, access(planted.c_str(), F_OK));
}

// A page far larger than a pipe holds: 3000 characters, 30000 rectangles.
const std::string LONG_TEXT(3000, 'W');

TEST(VorkelTest, FifoReaderThatHangsUpMidPage) {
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
  auto r = run(VORKEL_PATH, {LONG_TEXT}, fifo.c_str());
  waitpid(reader, nullptr, 0);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("VORKEL: printer " + fifo + ": Broken pipe\n", r.err);
  EXPECT_EQ(255, r.status);
}

TEST(VorkelTest, SpoolerKilledWhileReading) {
  std::string spooler = "|head -c 1000 >/dev/null; kill -9 $$";
  auto r = run(VORKEL_PATH, {LONG_TEXT}, spooler.c_str());
  EXPECT_EQ("", r.out);
  // The spooler's death outranks the broken pipe it caused: one line.
  EXPECT_EQ("VORKEL: printer " + spooler + ": spooler killed by signal 9\n",
            r.err);
  EXPECT_EQ(255, r.status);
}

}  // namespace

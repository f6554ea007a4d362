// Runs the built VORKEL as a process and checks its stdout, its printer bytes
// and its status.
#include <string>
#include <vector>

#include "testing/capture_sink.h"
#include "testing/run_program.h"

namespace {

using testing_support::count;
using testing_support::run;
using testing_support::run_to_file;

const std::string PAGE_BEGIN = "\x1b&l0O\x1b(s0p10h12v0s0b3T";
const std::string POSITION = "\x1b(8U\x1b(s0p10h3T\x1b&a25c30R\x1b*p750x1500Y";
const std::string PAGE_END =
    "\x1b"
    "E";
const std::string REJECTED = "Non-Vorkel character in string.\n";
const std::string ACCEPTED = "$%*+,-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

TEST(VorkelTest, UsageWithoutArgument) {
  auto r = run_to_file(VORKEL_PATH, {});
  EXPECT_EQ("USAGE: VORKEL <code string>\n", r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ("", r.printer);
  EXPECT_EQ(1, r.status);
}

TEST(VorkelTest, Runs) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int rectangles;
    int status;
  } cases[] = {
      {{"*A*"}, "", 30, 2},      {{"*A*", "*B*", "ignored"}, "", 30, 2},
      {{""}, "", 0, 2},          {{"A"}, "", 10, 2},
      {{"-A-"}, "", 30, 2},      {{"*a*"}, REJECTED, 10, 1},
      {{"abc"}, REJECTED, 0, 1}, {{"*HELLO WORLD*"}, REJECTED, 60, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto r = run_to_file(VORKEL_PATH, c.args);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(PAGE_BEGIN.size(), r.printer.find(POSITION));
    EXPECT_EQ(c.rectangles, count(r.printer, "P"));
    // A rejected text leaves its page without the reset.
    EXPECT_EQ(c.status == 2, r.printer.ends_with(PAGE_END));
  }
}

TEST(VorkelTest, SameBytesAsTwoArgumentsAndOne) {
  auto one = run_to_file(VORKEL_PATH, {"*A*"});
  auto two = run_to_file(VORKEL_PATH, {"*A*", "*B*"});
  EXPECT_EQ(one.printer, two.printer);
  EXPECT_EQ(PAGE_BEGIN.size() + POSITION.size() + 30 * 23 + PAGE_END.size(),
            one.printer.size());
}

TEST(VorkelTest, EveryByteValueAsAOneCharacterString) {
  // Byte 0 cannot be passed on a command line; it stands for the empty text.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string text = b == 0 ? "" : std::string(1, static_cast<char>(b));
    bool accepted = b == 0 || ACCEPTED.find(text[0]) != std::string::npos;
    auto r = run_to_file(VORKEL_PATH, {text});
    EXPECT_EQ(accepted ? "" : REJECTED, r.out);
    EXPECT_EQ(accepted ? 2 : 1, r.status);
    EXPECT_TRUE(r.printer.starts_with(PAGE_BEGIN + POSITION));
    EXPECT_EQ(accepted && b != 0 ? 10 : 0, count(r.printer, "P"));
    EXPECT_EQ(accepted, r.printer.ends_with(PAGE_END));
  }
}

TEST(VorkelTest, PrinterFaultsKeepTheRejectStatus) {
  auto full = run(VORKEL_PATH, {"*A*"}, "/dev/full");
  EXPECT_EQ(255, full.status);
  EXPECT_EQ("VORKEL: printer /dev/full: No space left on device\n", full.err);
  auto rejected = run(VORKEL_PATH, {"*a*"}, "/dev/full");
  EXPECT_EQ(1, rejected.status);
  EXPECT_EQ(REJECTED, rejected.out);
  auto missing = run(VORKEL_PATH, {"*A*"}, "/no/such/dir/p.pcl");
  EXPECT_EQ(255, missing.status);
  EXPECT_EQ("", missing.out);
}

}  // namespace

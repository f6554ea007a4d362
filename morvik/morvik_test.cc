// Runs the built morvik as a process and checks its stdout, its printer bytes
// and its status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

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
using testing_support::read_file;
using testing_support::run;
using testing_support::run_to_file;
using testing_support::TempDir;

const std::string USAGE =
    "\nUSAGE: morvik <zip code string> <street address (enclose in \"'s)\n"
    "\nExample: morvik 987650432 \"4417 Birch Lane\"\n";

// Each rectangle command on a page ends in a capital P, as in "\x1b*c5a36b0P", and neither the
// page's start nor its end holds that letter. The count therefore takes in the bars and the gaps
// between them alike.
int rectangles(const std::string& printer) { return count(printer, "P"); }

TEST(MorvikTest, UsageHelpAndVersion) {
  testing_support::expect_usage_help_and_version(MORVIK_PATH, "morvik", USAGE,
                                                 {{}, {"12345"}});
}

// A run exits with 2 and sends a page whether the ZIP is printed whole, cut short or refused. Only
// the text on stdout and the number of rectangles tell these outcomes apart.
TEST(MorvikTest, Runs) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    // A digit takes ten rectangles, five bars and five gaps, and a frame character takes two, so
    // 987650432178 in its two frames gives 12 * 10 + 2 * 2 = 124. A character that cannot be
    // printed ends the drawing where it stands: 12345-678 leaves the opening frame and five
    // digits, 2 + 50 = 52, with no closing frame.
    int rectangles;
  } cases[] = {
      {{"987650432", "4417 Birch Lane"}, "*987650432178*\n", 124},
      {{"987650432", "4417", "Birch", "Lane"}, "*987650432178*\n", 124},
      {{"12345", "anything"}, "*123455*\n", 64},
      {{"123456789", "Apt 5, 1200 Main Street"}, "*123456789050*\n", 124},
      {{"12345 6789", ""}, "*123455*\n", 64},
      {{"**1**", ""}, "***1**13*\n", 42},
      {{"1234", "1 Main"}, "Invalid ZIP code passed to function\n", 0},
      {{"12345-6789", "1 Main"}, "Invalid ZIP code passed to function\n", 0},
      {{" 12345", "1 Main"}, "Invalid ZIP code passed to function\n", 0},
      {{"12345-678", "1 Main Street"},
       "Non-USPS ZIP character in string.\n",
       52},
      {{"1234A", ""}, "Non-USPS ZIP character in string.\n", 42},
      // Bytes outside ASCII and frame characters pass through unchanged;
      // every byte is tried in the composition's own tests.
      {{"1234\xff", ""}, "Non-USPS ZIP character in string.\n", 42},
      {{"1234|", ""}, "*1234|4*\n", 56},
      {{"123456789",
        "\x01"
        "5"},
       "*123456789050*\n",
       124},
      // Words that look like options keep their ordinary meaning.
      {{"--version2", "1"}, "Invalid ZIP code passed to function\n", 0},
      {{"-12345", "1"}, "Non-USPS ZIP character in string.\n", 2},
      {{"12345", "--help"}, "*123455*\n", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto r = run_to_file(MORVIK_PATH, c.args);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(2, r.status);
    EXPECT_TRUE(r.printer.starts_with(PAGE_BEGIN));
    EXPECT_TRUE(r.printer.ends_with(PAGE_END));
    EXPECT_EQ(c.rectangles, rectangles(r.printer));
    // A ZIP refused for its form is found out before anything is drawn, so the page's end follows
    // directly on its start.
    if (c.out.starts_with("Invalid")) {
      EXPECT_EQ(PAGE_BEGIN + PAGE_END, r.printer);
    } else {
      // find gives the first match, so an offset equal to the length of PAGE_BEGIN means that the
      // cursor is positioned right after the page's start, with nothing in between.
      EXPECT_EQ(PAGE_BEGIN.size(), r.printer.find(POSITION_25_30));
    }
  }
}

TEST(MorvikTest, UsageExampleByteForByte) {
  auto r = run_to_file(MORVIK_PATH, {"987650432", "4417 Birch Lane"});
  // The bars of *987650432178*, element by element, 7 dots apart.
  const char* patterns[] = {
      "1-",         "1-0-1-0-0-", "1-0-0-1-0-", "1-0-0-0-1-", "0-1-1-0-0-",
      "0-1-0-1-0-", "1-1-0-0-0-", "0-1-0-0-1-", "0-0-1-1-0-", "0-0-1-0-1-",
      "0-0-0-1-1-", "1-0-0-0-1-", "1-0-0-1-0-", "1-"};
  std::string expected = PAGE_BEGIN + POSITION_25_30;
  int x = 750;
  char command[64];
  for (const char* p : patterns) {
    // Even places in a pattern are bars and odd ones gaps, and x moves on 7 dots for both. A tall
    // bar starts at 1500 and is 36 high, a short one at 1520 and 16 high, so both end at 1536. A
    // gap is 8 wide and reaches the first column of the next bar, which is why the order of the
    // commands matters.
    for (int j = 0; p[j] != '\0'; ++j, x += 7) {
      if (j % 2 == 1)
        snprintf(command, sizeof command, "\x1b*p%dx1520Y\x1b*c8a16b1P", x);
      else if (p[j] == '1')
        snprintf(command, sizeof command, "\x1b*p%dx1500Y\x1b*c5a36b0P", x);
      else
        snprintf(command, sizeof command, "\x1b*p%dx1520Y\x1b*c5a16b0P", x);
      expected += command;
    }
  }
  expected += PAGE_END;
  EXPECT_EQ(expected, r.printer);
  // The patterns hold 12 * 10 + 2 * 2 = 124 characters, and 750 + 124 * 7 = 1618. This catches a
  // character lost from or added to the table above.
  EXPECT_EQ(1618, x);
}

TEST(MorvikTest, PrinterFaults) {
  testing_support::expect_printer_faults(MORVIK_PATH,
                                         {"987650432", "4417 Birch Lane"},
                                         "morvik", "*987650432178*\n");
  // The spooler's own output goes to stderr, never to our stdout.
  TempDir dir;
  // A printer name that starts with "|" is a command that gets the page on its stdin. The echo
  // gives it output of its own to look for, while cat stores the page for the count below.
  std::string spooler = "|echo request-7; cat > " + dir.path() + "/spooled";
  auto r = run(MORVIK_PATH, {"987650432", "4417 Birch Lane"}, spooler.c_str());
  EXPECT_EQ("*987650432178*\n", r.out);
  EXPECT_EQ("request-7\n", r.err);
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(124, rectangles(read_file(dir.path() + "/spooled")));
}

TEST(MorvikTest, NetworkPrinterGetsThePage) {
  std::vector<std::string> args = {"987650432", "4417 Birch Lane"};
  // The page written to a file serves as the expected value, so the socket may neither add, drop
  // nor change a byte.
  EXPECT_EQ(run_to_file(MORVIK_PATH, args).printer,
            testing_support::print_over_socket(MORVIK_PATH, args));
}

TEST(MorvikTest, CupsRawQueueGetsThePage) {
  testing_support::expect_printed_through_cups(
      MORVIK_PATH, {"987650432", "4417 Birch Lane"});
}

TEST(MorvikTest, CupsQueueThatTakesNoJobs) {
  if (!testing_support::cups_available())
    GTEST_SKIP() << testing_support::CUPS_MISSING;
  // Declared before the CUPS server, so that it is destroyed after it and the queue's address
  // stays served as long as the server runs.
  testing_support::LoopbackPrinter printer(
      testing_support::LoopbackPrinter::TAKE_JOBS);
  testing_support::CupsServer cups;
  cups.add_raw_queue("disabled", printer.uri(), false);
  // The first name was never added as a queue, and the second exists but was added with false as
  // its last argument. Both must end in the same way.
  for (const char* queue : {"missing", "disabled"}) {
    SCOPED_TRACE(queue);
    std::string lp = cups.printer(queue);
    testing_support::RunOptions options;
    options.printer = lp.c_str();
    options.env = cups.env();
    auto r = run(MORVIK_PATH, {"987650432", "4417 Birch Lane"}, options);
    EXPECT_EQ(255, r.status);
    // The echo is on stdout even though the page found no printer.
    EXPECT_EQ("*987650432178*\n", r.out);
    // lp's own line, then ours.
    const std::string ours =
        "morvik: printer " + lp + ": spooler exited with status 1\n";
    // The first line end must be the byte just before our own message, so stderr holds exactly one
    // line from lp and then ours, with nothing between or after them.
    EXPECT_TRUE(r.err.starts_with("lp: ") && r.err.ends_with(ours) &&
                r.err.find('\n') == r.err.size() - ours.size() - 1)
        << r.err;
  }
  EXPECT_TRUE(printer.jobs().empty());
}

// Each run opens the same queue file anew, so the file matches only if a run adds its page behind
// the earlier ones instead of replacing them.
TEST(MorvikTest, SequentialRunsQueueInOrder) {
  TempDir dir;
  std::string queue = dir.path() + "/queue.pcl";
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    // The ZIPs run from 10000 to 10009, so that the pages differ and a page that is lost or out of
    // order shows up in the comparison.
    std::string zip = std::to_string(10000 + i);
    auto alone = run_to_file(MORVIK_PATH, {zip, ""});
    auto queued = run(MORVIK_PATH, {zip, ""}, queue.c_str());
    ASSERT_EQ(2, queued.status);
    expected += alone.printer;
  }
  EXPECT_EQ(expected, read_file(queue));
}

TEST(MorvikTest, HostileCommandLines) {
  TempDir dir;
  // The command lines below carry touch commands for this path in several forms of shell quoting.
  // The file would exist at the end if a shell had expanded one of them.
  std::string planted = dir.path() + "/pwned";
  const std::string invalid = "Invalid ZIP code passed to function\n";
  const std::string stranger = "Non-USPS ZIP character in string.\n";
  struct Case {
    std::string zip;
    std::string address;
    std::string out;
    // Zero means an empty page, and 2 means that just the opening frame was drawn before the first
    // character was turned down.
    int rectangles;
  } cases[] = {
      {"", "", invalid, 0},
      {"", "1 Main", invalid, 0},
      {"12345", "", "*123455*\n", 64},
      {"\t12345", "x", stranger, 2},
      {"\"12345\"", "", stranger, 2},
      {"'12345'", "", stranger, 2},
      {"$(touch " + planted + ")", "", stranger, 2},
      {"`touch " + planted + "`", "", stranger, 2},
      {"12345;touch " + planted, "", invalid, 0},
      {"123456789", "42 `touch " + planted + "`; $(touch " + planted + ")",
       "*123456789429*\n", 124},
      {"12345", std::string(100000, 'x'), "*123455*\n", 64},
      {"123456789", std::string(100000, '7'), "*123456789771*\n", 124},
      {std::string(100000, '1'), "", invalid, 0},
      {"123456789", "\xff\x80\x01 12", "*123456789122*\n", 124},
  };
  for (const Case& c : cases) {
    // Some arguments are 100000 bytes long, so the trace shows only the first 20 of each.
    SCOPED_TRACE(c.zip.substr(0, 20) + " / " + c.address.substr(0, 20));
    auto r = run_to_file(MORVIK_PATH, {c.zip, c.address});
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(c.rectangles, rectangles(r.printer));
  }
  // No argument ever reaches a shell.
  EXPECT_NE(0, access(planted.c_str(), F_OK));
}

// The shell takes the word after its script as $0 and the rest as $@, so exec puts morvik in the
// shell's place with its two arguments unchanged and the file size limit still in force.
TEST(MorvikTest, QueueFileThatCannotGrow) {
  TempDir dir;
  std::string queue = dir.path() + "/queue.pcl";
  // A limit of 512 bytes, below the page's size: the write fails with EFBIG
  // instead of the process dying of SIGXFSZ.
  auto r = run("/bin/sh",
               {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", MORVIK_PATH,
                "987650432", "4417 Birch Lane"},
               queue.c_str());
  EXPECT_EQ("*987650432178*\n", r.out);
  EXPECT_EQ("morvik: printer " + queue + ": File too large\n", r.err);
  EXPECT_EQ(255, r.status);
  // The part of the page that fitted is taken back.
  EXPECT_EQ("", read_file(queue));
}

TEST(MorvikTest, StandardOutputThatLosesTheEcho) {
  TempDir dir;
  std::string queue = dir.path() + "/queue.pcl";
  // A run with all its descriptors in order gives the page that every case below must still
  // deliver.
  std::string page =
      run_to_file(MORVIK_PATH, {"987650432", "4417 Birch Lane"}).printer;
  struct Case {
    const char* output;
    // The standard descriptors that are closed when morvik starts. Losing 0 or 2 does no harm, but
    // losing 1 loses the echo and turns the status into 255. With all three closed the status is
    // the only sign, since the message has nowhere to go.
    std::vector<int> closed;
    int status;
    std::string err;
  } cases[] = {
      {"/dev/full",
       {},
       255,
       "morvik: standard output: No space left on device\n"},
      {nullptr, {1}, 255, "morvik: standard output: Bad file descriptor\n"},
      {nullptr, {0}, 2, ""},
      {nullptr, {2}, 2, ""},
      {nullptr, {0, 1, 2}, 255, ""},
  };
  for (const Case& c : cases) {
    // The output is null in the cases that close descriptors, and a std::string must not be built
    // from a null pointer.
    SCOPED_TRACE(std::string(c.output ? c.output : "") + " " +
                 std::to_string(c.closed.size()));
    // Runs append to an existing queue file, so the page of the case before has to go or the
    // comparison would see two.
    std::remove(queue.c_str());
    testing_support::RunOptions options;
    options.printer = queue.c_str();
    options.output = c.output;
    options.closed = c.closed;
    auto r = run(MORVIK_PATH, {"987650432", "4417 Birch Lane"}, options);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.err, r.err);
    // The page reached the printer whole all the same.
    EXPECT_EQ(page, read_file(queue));
  }
}

// Both outputs fail in each case of the table, and the whole of stderr is compared, so a second
// message about standard output would fail the test.
TEST(MorvikTest, PrinterFailureOutranksStandardOutput) {
  struct Case {
    const char* output;
    bool broken_pipe;
    const char* err;
  } cases[] = {
      {"/dev/full", false,
       "morvik: printer /dev/full: No space left on device\n"},
      // A reader that is gone is a failed write, not a silent death.
      {nullptr, true, "morvik: printer /dev/full: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.broken_pipe ? "broken pipe" : c.output);
    testing_support::RunOptions options;
    // Every write to /dev/full fails with ENOSPC, which gives a printer that can be opened but
    // takes nothing.
    options.printer = "/dev/full";
    options.output = c.output;
    options.output_to_closed_pipe = c.broken_pipe;
    auto r = run(MORVIK_PATH, {"12345", "x"}, options);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(c.err, r.err);
  }
  // With the printer well, a stdout whose reader is gone is told.
  testing_support::RunOptions options;
  // /dev/null takes whatever is written, so stdout is the only thing left that can fail.
  options.printer = "/dev/null";
  options.output_to_closed_pipe = true;
  auto r = run(MORVIK_PATH, {"12345", "x"}, options);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("morvik: standard output: Broken pipe\n", r.err);
}

}  // namespace

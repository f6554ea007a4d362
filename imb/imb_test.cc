// Runs the built imb as a process and checks its stdout, stderr, printer
// bytes and status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/cups_server.h"
#include "testing/imb_examples.h"
#include "testing/loopback_printer.h"
#include "testing/options_check.h"
#include "testing/pcl_bytes.h"
#include "testing/printer_faults.h"
#include "testing/run_program.h"

namespace {

using testing_support::PAGE_BEGIN;
using testing_support::PAGE_END;
using testing_support::POSITION_25_30;
using testing_support::run;
using testing_support::run_to_file;
using testing_support::TempDir;

// The same text stands in main.cc's INFO, so a change to the usage there has to be made here too.
const std::string USAGE =
    "\nUSAGE: imb <20-digit tracking code> [<5, 9 or 11-digit routing code>]\n"
    "\nExample: imb 01234567094987654321 01234567891\n";

// The usage example, the fourth published one.
const testing_support::ImbExample& EXAMPLE = testing_support::IMB_EXAMPLES[3];
// These three keep the parts of one example together: the bars belong to exactly this tracking and
// routing pair. BARS has no newline, so the tests add the one that puts writes.
const std::string TRACKING = EXAMPLE.tracking;
const std::string ROUTING = EXAMPLE.routing;
const std::string BARS = EXAMPLE.bars;

// The program takes at most two codes. The last argument list shows that a third argument counts
// even when it is empty.
TEST(ImbTest, UsageHelpAndVersion) {
  testing_support::expect_usage_help_and_version(
      IMB_PATH, "imb", USAGE,
      {{}, {TRACKING, ROUTING, "x"}, {TRACKING, ROUTING, ""}});
}

// Where both codes are bad, only the tracking code is reported, since check_imb stops at its first
// problem. In second place --help is read as a routing code, so its first hyphen is what gets
// refused.
TEST(ImbTest, RejectsBadCodesBeforeThePrinter) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"0123456709498765432"}, "imb: tracking code: 19 digits, need 20\n"},
      {{"012345670949876543210"}, "imb: tracking code: 21 digits, need 20\n"},
      {{""}, "imb: tracking code: 0 digits, need 20\n"},
      {{"07234567094987654321"},
       "imb: tracking code: second digit 7, must be 0-4\n"},
      {{"0123456709-987654321"}, "imb: tracking code: '-' is not a digit\n"},
      {{"0123456709 987654321"}, "imb: tracking code: ' ' is not a digit\n"},
      {{"0123456709A987654321", "0123456"},
       "imb: tracking code: 'A' is not a digit\n"},
      {{"0123456709498765432\n"},
       "imb: tracking code: '\\x0a' is not a digit\n"},
      {{TRACKING, "0123456"},
       "imb: routing code: 7 digits, need 0, 5, 9 or 11\n"},
      {{TRACKING, "012345678912"},
       "imb: routing code: 12 digits, need 0, 5, 9 or 11\n"},
      {{TRACKING, "01B34"}, "imb: routing code: 'B' is not a digit\n"},
      {{TRACKING, "01234-5678"}, "imb: routing code: '-' is not a digit\n"},
      {{TRACKING, "--help"}, "imb: routing code: '-' is not a digit\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // A fresh directory for each case, so a printer file left by one case cannot affect the next.
    TempDir dir;
    std::string printer = dir.path() + "/printer.pcl";
    auto r = run(IMB_PATH, c.args, printer.c_str());
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(1, r.status);
    // print_once checks the codes before it calls printer_open, so the printer file must not exist
    // after a refusal.
    EXPECT_NE(0, access(printer.c_str(), F_OK));
  }
}

TEST(ImbTest, PageByteForByte) {
  auto r = run_to_file(IMB_PATH, {TRACKING, ROUTING});
  EXPECT_EQ(BARS + "\n", r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);

  std::string expected = PAGE_BEGIN + POSITION_25_30;
  char command[64];
  for (size_t i = 0; i < BARS.size(); ++i) {
    // Bars are 14 dots apart: bar 0 starts at 750 and bar 64 at 750 + 14 * 64 = 1646.
    int x = 750 + 14 * static_cast<int>(i);
    int y = BARS[i] == 'F' || BARS[i] == 'A' ? 1500 : 1515;
    // F covers rows 1500 to 1544, A 1500 to 1529, D 1515 to 1544 and T 1515 to 1529, the end row
    // excluded. A and D therefore share the height 29 and differ only in y.
    int height = BARS[i] == 'F' ? 44 : BARS[i] == 'T' ? 14 : 29;
    std::snprintf(command, sizeof command, "\x1b*p%dx%dY\x1b*c6a%db0P", x, y,
                  height);
    expected += command;
  }
  expected += PAGE_END;
  EXPECT_EQ(expected, r.printer);
}

// An empty routing code is no routing code: the first published example.
TEST(ImbTest, WithoutRoutingCode) {
  const std::vector<std::string> arg_lists[] = {{TRACKING}, {TRACKING, ""}};
  for (const auto& args : arg_lists) {
    SCOPED_TRACE(args.size());
    auto r = run_to_file(IMB_PATH, args);
    EXPECT_EQ(std::string(testing_support::IMB_EXAMPLES[0].bars) + "\n", r.out);
    EXPECT_EQ(0, r.status);
    // Only the two ends of the page are compared here; PageByteForByte covers the rectangles
    // between them.
    EXPECT_TRUE(r.printer.starts_with(PAGE_BEGIN + POSITION_25_30));
    EXPECT_TRUE(r.printer.ends_with(PAGE_END));
  }
}

TEST(ImbTest, NetworkPrinterGetsThePage) {
  std::vector<std::string> args = {TRACKING, ROUTING};
  EXPECT_EQ(testing_support::run_to_file(IMB_PATH, args).printer,
            testing_support::print_over_socket(IMB_PATH, args));
}

TEST(ImbTest, CupsRawQueueGetsThePage) {
  testing_support::expect_printed_through_cups(IMB_PATH, {TRACKING, ROUTING});
}

// draw_piece echoes the bars before finish_page gives its result, so a run can print them and
// still exit with 255.
TEST(ImbTest, PrinterFaults) {
  testing_support::expect_printer_faults(IMB_PATH, {TRACKING, ROUTING}, "imb",
                                         BARS + "\n");
}

}  // namespace

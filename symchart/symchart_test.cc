// Runs the built symchart as a process and checks the page it prints.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testing/cups_server.h"
#include "testing/loopback_printer.h"
#include "testing/options_check.h"
#include "testing/postnet_reader.h"
#include "testing/printer_faults.h"
#include "testing/raster.h"
#include "testing/run_program.h"

namespace {

using testing_support::bar_heights;
using testing_support::postnet_digit;
using testing_support::Raster;
using testing_support::run_to_file;

// Written out here instead of taken from chart.h, so a change to the chart's symbols or layout
// must be made here too.
const char* const SYMBOLS = "*0123456789|";
// Matched to SYMBOLS by index, digit d at d + 1; 1 is a tall bar, 0 a short one. With the weights
// 7, 4, 2, 1, 0 the digit 6 is 01100, 4 + 2.
const char* const PATTERNS[] = {"1",     "11000", "00011", "00101",
                                "00110", "01001", "01010", "01100",
                                "10001", "10010", "10100", "1"};

// The page, built from the chart's layout: label at column 10, bars at
// column 12, one line every two text rows from row 6.
std::string expected_page() {
  std::string page = "\x1b&l0O\x1b(s0p10h12v0s0b3T";
  char command[64];
  for (int line = 0; line < 12; ++line) {
    // Columns are 30 dots wide and rows 50 high: the last line, 11, is at row 28, y 1400.
    int row = 6 + 2 * line, y = 50 * row;
    for (int column : {10, 12}) {
      snprintf(command, sizeof command,
               "\x1b(8U\x1b(s0p10h3T\x1b&a%dc%dR\x1b*p%dx%dY", column, row,
               30 * column, y);
      page += command;
      if (column == 10) page += std::string{SYMBOLS[line], '='};
    }
    int x = 360;
    for (const char* bar = PATTERNS[line]; *bar != '\0'; ++bar, x += 14) {
      // A short bar starts 20 dots lower and is 20 dots shorter, so both kinds stand on y + 36.
      snprintf(command, sizeof command,
               *bar == '1' ? "\x1b*p%dx%dY\x1b*c5a36b0P"
                           : "\x1b*p%dx%dY\x1b*c5a16b0P",
               x, *bar == '1' ? y : y + 20);
      page += command;
      // The gap fill covers x + 7 to x + 14, one dot into the next bar's place, so it has to come
      // before that bar.
      snprintf(command, sizeof command, "\x1b*p%dx%dY\x1b*c8a16b1P", x + 7,
               y + 20);
      page += command;
    }
  }
  // Split into two literals, since E is a hex digit and would join the \x1b escape.
  return page +
         "\x1b"
         "E";
}

TEST(SymchartTest, HelpAndVersion) {
  // Any command line is an ordinary run, so none shows the usage.
  testing_support::expect_usage_help_and_version(SYMCHART_PATH, "symchart",
                                                 "USAGE: symchart\n", {});
}

TEST(SymchartTest, SamePageWithAndWithoutArguments) {
  // In the last list --help follows another argument, so it is ignored and the page still prints.
  const std::vector<std::string> arg_lists[] = {
      {}, {"--x", "12345", ""}, {"-v"}, {"help", "--help"}};
  for (const auto& args : arg_lists) {
    SCOPED_TRACE(args.size());
    auto r = run_to_file(SYMCHART_PATH, args);
    // The chart's 3072 bytes, 22 for the page start and 2 for the reset.
    EXPECT_EQ(3096u, r.printer.size());
    EXPECT_EQ(expected_page(), r.printer);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(2, r.status);
  }
}

TEST(SymchartTest, PrintedLinesReadAsTheirSymbols) {
  Raster page(run_to_file(SYMCHART_PATH, {}).printer);
  ASSERT_EQ(12u, page.labels().size());
  for (int line = 0; line < 12; ++line) {
    SCOPED_TRACE(SYMBOLS[line]);
    int y = 300 + 100 * line;
    EXPECT_EQ(300, page.labels()[line].x);
    EXPECT_EQ(y, page.labels()[line].y);
    EXPECT_EQ(std::string(1, SYMBOLS[line]) + "=", page.labels()[line].text);
    // The window takes in this line's bars, y to y + 35, and ends before the next line at y + 100.
    std::string kinds = bar_heights(page.bars(y - 10, y + 60));
    if (line == 0 || line == 11) {
      EXPECT_EQ("1", kinds);
    } else {
      EXPECT_EQ(line - 1, postnet_digit(kinds));
    }
  }
}

TEST(SymchartTest, NetworkPrinterGetsThePage) {
  EXPECT_EQ(expected_page(),
            testing_support::print_over_socket(SYMCHART_PATH, {}));
}

TEST(SymchartTest, CupsRawQueueGetsThePage) {
  testing_support::expect_printed_through_cups(SYMCHART_PATH, {});
}

TEST(SymchartTest, PrinterFaults) {
  testing_support::expect_printer_faults(SYMCHART_PATH, {}, "symchart", "");
}

}  // namespace

// Asks each built program for --help and --version, and checks that other
// first arguments keep their ordinary meaning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace {

using testing_support::run;
using testing_support::TempDir;

struct Program {
  const char* path;
  const char* name;
  const char* usage;
};

// Each usage is matched against the very start of the help output, so morvik's leading newline
// counts.
const Program PROGRAMS[] = {
    {MORVIK_PATH, "morvik", "\nUSAGE: morvik <zip code string>"},
    {VORKEL_PATH, "VORKEL", "USAGE: VORKEL <code string>\n"},
    {SYMCHART_PATH, "symchart", "USAGE: symchart\n"},
};

TEST(OptionsTest, HelpAndVersionNeverTouchThePrinter) {
  TempDir dir;
  std::string printer = dir.path() + "/printer.pcl";
  for (const Program& p : PROGRAMS) {
    SCOPED_TRACE(p.name);
    // Words after the option change nothing.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--help", "12345", "x"}}) {
      auto help = run(p.path, args, printer.c_str());
      EXPECT_EQ(0, help.status);
      EXPECT_TRUE(help.out.starts_with(p.usage)) << help.out;
      EXPECT_NE(std::string::npos, help.out.find("PCL_PRINTER"));
      // option_reply has no 255 in its own text, so finding it shows that the strings the program
      // passes in reached the output.
      EXPECT_NE(std::string::npos, help.out.find("255"));
      EXPECT_EQ("", help.err);
    }
    auto version = run(p.path, {"--version"}, printer.c_str());
    EXPECT_EQ(std::string(p.name) + " " PCL_VERSION "\n", version.out);
    EXPECT_EQ(0, version.status);
  }
  // Every run above was given this same path, so one look after the loop covers them all.
  EXPECT_EQ("", testing_support::read_file(printer));
}

// option_reply compares the whole of argv[1] and nothing after it. A different case, an extra
// character, or --help in second place therefore leaves an ordinary run.
TEST(OptionsTest, OtherDashWordsKeepTheirMeaning) {
  struct Case {
    const char* path;
    std::vector<std::string> args;
    std::string out;
    // Status 2 need not mean an error: finish_page returns the two bytes of the closing reset, and
    // a program ends with that value.
    int status;
  } cases[] = {
      {VORKEL_PATH, {"-A-"}, "", 2},
      {VORKEL_PATH, {"--HELP"}, "", 2},
      {VORKEL_PATH, {"-h"}, "Non-Vorkel character in string.\n", 1},
      {MORVIK_PATH,
       {"--version2", "1"},
       "Invalid ZIP code passed to function\n",
       2},
      {MORVIK_PATH, {"-12345", "1"}, "Non-USPS ZIP character in string.\n", 2},
      {SYMCHART_PATH, {"-v"}, "", 2},
      {SYMCHART_PATH, {"help", "--help"}, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto r = testing_support::run_to_file(c.path, c.args);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.status, r.status);
    // Even the runs that end with a message must leave something at the printer, which sets them
    // apart from a run that answered an option.
    EXPECT_FALSE(r.printer.empty());
  }
}

}  // namespace

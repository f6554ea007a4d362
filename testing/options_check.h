// The end-to-end check of what every program answers without printing: its
// usage text for a command line of the wrong length, --help and --version.
#ifndef TESTING_OPTIONS_CHECK_H_
#define TESTING_OPTIONS_CHECK_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace testing_support {

// Runs the program at `path` with each of `usage_runs`, which must show the
// usage text, with --help (alone and with words after it) and with
// --version, and checks the answers, the statuses and that the printer was
// never opened.
inline void expect_usage_help_and_version(
    const char* path, const std::string& name, const std::string& usage,
    const std::vector<std::vector<std::string>>& usage_runs) {
  TempDir dir;
  std::string printer = dir.path() + "/printer.pcl";
  for (const std::vector<std::string>& args : usage_runs) {
    SCOPED_TRACE("usage with " + std::to_string(args.size()) + " arguments");
    RunResult r = run(path, args, printer.c_str());
    EXPECT_EQ(usage, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(1, r.status);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"--help", "12345", "x"}}) {
    SCOPED_TRACE(args.size());
    RunResult help = run(path, args, printer.c_str());
    EXPECT_EQ(0, help.status);
    EXPECT_TRUE(help.out.starts_with(usage)) << help.out;
    EXPECT_NE(std::string::npos, help.out.find("Exit status:"));
    EXPECT_NE(std::string::npos, help.out.find("255"));
    EXPECT_EQ("", help.err);
  }
  RunResult version = run(path, {"--version"}, printer.c_str());
  EXPECT_EQ(name + " " PCL_VERSION "\n", version.out);
  EXPECT_EQ(0, version.status);
  EXPECT_NE(0, access(printer.c_str(), F_OK));
}

}  // namespace testing_support

#endif  // TESTING_OPTIONS_CHECK_H_

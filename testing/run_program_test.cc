#include "testing/run_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace testing_support {
namespace {

// A run that would print to the system's default queue is refused, however
// it comes about, and whether or not the machine has an lp; one whose PATH
// the test made, or that names a printer, runs.
TEST(RunProgramTest, RefusesRunsThatCouldReachTheSystemsLp) {
  TempDir fake;
  std::string lp = fake.path() + "/lp";
  std::ofstream(lp) << "#!/bin/sh\nexit 0\n";
  ASSERT_EQ(0, chmod(lp.c_str(), 0755));
  TempDir empty;
  std::string file = empty.path() + "/printer.pcl";
  struct Case {
    const char* name;
    const char* printer;
    std::string path_first;
    std::string path;
    // An entry of the environment besides, or null.
    const char* env;
    // The part of the refusal that names the fault, or "" when it runs.
    std::string fault;
  } cases[] = {
      {"unset, default PATH", nullptr, "", "", nullptr, "the default PATH"},
      {"empty, default PATH", "", "", "", nullptr, "the default PATH"},
      {"a directory without lp first", nullptr, empty.path(), "", nullptr,
       "finds no lp in " + empty.path()},
      {"/usr/bin in the whole PATH", nullptr, "", empty.path() + ":/usr/bin",
       nullptr, "holds /usr/bin"},
      {"/bin by another name", "", "", "/usr/../bin", nullptr,
       "holds /usr/../bin"},
      {"PATH in env", nullptr, "", empty.path(), "PATH=/usr/bin",
       "PATH of /bin/true goes in its own"},
      {"PCL_PRINTER in env", file.c_str(), "", "",
       "PCL_PRINTER=", "PCL_PRINTER of /bin/true goes in its own"},
      {"a fake lp first", nullptr, fake.path(), "", nullptr, ""},
      {"an empty directory for PATH", "", "", empty.path(), nullptr, ""},
      {"a printer named", file.c_str(), "", "", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options;
    options.printer = c.printer;
    options.path_first = c.path_first;
    options.path = c.path;
    if (c.env != nullptr) options.env = {c.env};
    if (c.fault.empty()) {
      EXPECT_EQ(0, run("/bin/true", {}, options).status);
      continue;
    }
    try {
      run("/bin/true", {}, options);
      ADD_FAILURE() << "the run was started";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.fault))
          << e.what();
    }
  }
}

}  // namespace
}  // namespace testing_support

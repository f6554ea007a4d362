// The printer faults that every printing program meets the same way: the
// run ends with 255 and one line on stderr, "NAME: printer DEST: why", and
// stdout holds the program's text only when the printer was opened.
#ifndef TESTING_PRINTER_FAULTS_H_
#define TESTING_PRINTER_FAULTS_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace testing_support {

// Runs `program` (named `name` in its messages) with `args` against a
// printer that cannot be opened, one that fails the write, a spooler that
// fails and a URI that is not a printer's, and checks each run: status 255,
// the one line, and `out` on stdout where the printer was opened.
inline void expect_printer_faults(const std::string& program,
                                  const std::vector<std::string>& args,
                                  const std::string& name,
                                  const std::string& out) {
  struct Case {
    const char* printer;
    bool opened;
    const char* why;
  } cases[] = {
      {"/no/such/dir/p.pcl", false, "No such file or directory"},
      {"ipp://printer.example/ipp/print", false,
       "unsupported printer URI; use socket://HOST[:PORT], |COMMAND, or "
       "./ipp:... for a file"},
      {"/dev/full", true, "No space left on device"},
      {"|cat >/dev/null; exit 3", true, "spooler exited with status 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    RunResult r = run(program, args, c.printer);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(name + ": printer " + c.printer + ": " + c.why + "\n", r.err);
    EXPECT_EQ(c.opened ? out : "", r.out);
  }
}

}  // namespace testing_support

#endif  // TESTING_PRINTER_FAULTS_H_

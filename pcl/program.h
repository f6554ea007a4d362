// The start and the end that every program's main shares: the answers to
// --help and --version, the check for missing arguments, --batch, the name
// the printer channel's messages carry, and the check of standard output
// once the run's text is written.
#ifndef PCL_PROGRAM_H_
#define PCL_PROGRAM_H_

#include <string>

#include "pcl/batch.h"
#include "pcl/program_info.h"

namespace pcl {

// One ordinary run: the program's work with its arguments as they are.
// Returns the status the run ends with.
using RunOnce = int (*)(int argc, char** argv);

// What main does with its command line.
struct Start {
  enum Action {
    // Print `text` on standard output and end with `status`: the answer to
    // --help or --version, or the usage text.
    REPLY,
    // One ordinary run with the arguments as they are.
    RUN,
    // --batch: one page a line of `batch_file`, standard input when null.
    BATCH,
  };
  Action action = RUN;
  std::string text;
  int status = 0;
  const char* batch_file = nullptr;
};

// Reads the command line for run_program. The options count only as the
// first argument: any other word keeps its ordinary meaning, even one that
// begins with '-', since '-' is a Code 39 character. --batch takes at most
// one word after it. Also names the program in the channel's messages.
Start start_program(int argc, char** argv, const ProgramInfo& info);

// Everything main does: ignores SIGPIPE, so that a stdout whose reader is
// gone is a failed write to report rather than a silent death; answers the
// options and a command line of the wrong length; runs a batch when the
// program has one and is asked for it, or runs `run` once; and checks
// standard output at the end. Returns the status for main to end with.
int run_program(int argc, char** argv, const ProgramInfo& info, RunOnce run,
                const BatchMode* batch = nullptr);

// Reports a wrong command line of a program that reads options of its own:
// "NAME: why" (control bytes escaped) and the first line of the usage text,
// on stderr. Returns 1, the status of a usage error.
int usage_error(const ProgramInfo& info, const std::string& why);

// Flushes and closes standard output, and returns `status`; when that fails,
// the text the run wrote did not arrive, which is reported on stderr as
// "NAME: standard output: why" and returns 255 instead. The reason is the
// errno of the call that failed, or "Input/output error" for a write that
// failed before, whose reason is gone. A run that ends with 255 has said why
// already, and a printer's failure outranks that of standard output, so it
// is not told twice.
int end_program(const ProgramInfo& info, int status);

}  // namespace pcl

#endif  // PCL_PROGRAM_H_

// The start and the end that every program's main shares: the answers to
// --help and --version, the check for missing arguments, --batch, the name
// the printer channel's messages carry, and the check of standard output
// once the run's text is written.
#ifndef PCL_PROGRAM_H_
#define PCL_PROGRAM_H_

#include <string>

namespace pcl {

// What a program says of itself.
struct ProgramInfo {
  const char* name;
  // The usage text, as the program shows it when its arguments are missing.
  const char* usage;
  // The arguments the program needs after its name; fewer show the usage.
  int needed_arguments;
  // The program's exit statuses for its help text, one "  N  meaning" each.
  const char* statuses;
  // The help text's note on --batch and what a line holds; null for a
  // program that takes no list.
  const char* batch_help = nullptr;
  // The most arguments the program takes; more show the usage. Negative
  // for no limit, further arguments being ignored.
  int allowed_arguments = -1;
  // Whether the program prints, so that its help tells where pages go.
  bool prints = true;
};

struct BatchMode;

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
// first argument: any other word
// keeps its ordinary meaning, even one that begins with '-', since '-' is a
// Code 39 character. Also names the program in the channel's messages.
Start start_program(int argc, char** argv, const ProgramInfo& info);

// Everything main does: answers the options and a command line of the wrong
// length, runs a batch when the program has one and is asked for it, or runs
// `run` once, and checks standard output at the end. Returns the status for
// main to end with.
int run_program(int argc, char** argv, const ProgramInfo& info, RunOnce run,
                const BatchMode* batch = nullptr);

// Flushes and closes standard output, and returns `status`; when that fails,
// the text the run wrote did not arrive, which is reported on stderr as
// "NAME: standard output: why" and returns 255 instead.
int end_program(const ProgramInfo& info, int status);

}  // namespace pcl

#endif  // PCL_PROGRAM_H_

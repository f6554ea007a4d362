// Runs a built program as a child process with a printer file of its own, and
// collects what it wrote to stdout, stderr and the printer. A run never
// reaches the system's spooler: one with PCL_PRINTER unset or empty, which
// would print to the default queue through `lp`, is started only on a PATH
// that the test made.
#ifndef TESTING_RUN_PROGRAM_H_
#define TESTING_RUN_PROGRAM_H_

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  std::string out;
  std::string err;
  std::string printer;
  // The exit status, or 128 + the signal that killed the process.
  int status = -1;
  // Whether the run outlived its time limit and was killed.
  bool timed_out = false;
  // The run's peak resident memory, in KiB.
  long max_rss_kb = 0;
};

// How a program is run.
struct RunOptions {
  // PCL_PRINTER, or unset when null.
  const char* printer = nullptr;
  // Descriptors among 0, 1 and 2 that the program starts without.
  std::vector<int> closed;
  // A directory put first on PATH, before /usr/bin:/bin. A run with
  // PCL_PRINTER unset or empty needs a fake `lp` in it.
  std::string path_first;
  // When set, the whole PATH instead: directories of the test's own, which
  // may hold a fake `lp` or none, and never /usr/bin or /bin.
  std::string path;
  // Further NAME=VALUE entries of the environment, other than PATH and
  // PCL_PRINTER.
  std::vector<std::string> env;
  // Standard output goes to this file instead of being collected.
  const char* output = nullptr;
  // Standard input: this text through a pipe, or /dev/null when unset.
  const std::string* input = nullptr;
  // Standard output is a pipe that no one reads, so that a write to it fails
  // with EPIPE (or kills with SIGPIPE).
  bool output_to_closed_pipe = false;
  // The run is sent `signal`, when it is not zero, `signal_after_ms` after
  // `signal_from` first holds (looked at every millisecond), or after the
  // start when there is none.
  int signal = 0;
  int signal_after_ms = 0;
  std::function<bool()> signal_from;
  // The run is killed, with everything it started, after this many seconds.
  int seconds = 60;
};

// A private directory that is removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// PCL_PRINTER for a run of a program that does not print but needs the
// system's PATH, such as pclpreview under a shell or a tracer: were it to
// print all the same, the pages would be lost, never spooled.
inline constexpr const char* NOT_PRINTING = "/dev/null";

// Reads a whole file; an absent file reads as empty.
std::string read_file(const std::string& path);

// Runs `program` with `args` (argv[1] on) and an environment holding only
// PATH=/usr/bin:/bin and what `options` adds. Standard output and standard
// error are collected in files. Throws std::logic_error, naming the fault,
// for a run with PCL_PRINTER unset or empty whose PATH could reach the
// system's `lp`.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options);

// Runs `program` with only PCL_PRINTER=`printer` added, which must name a
// destination.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const char* printer);

// Runs a program that does not print, such as pclpreview or a second opinion
// like zbarimg, with PCL_PRINTER unset and an empty directory of the run's
// own as its whole PATH, so that not even a spooler it started could find
// `lp`.
RunResult run_tool(const std::string& program,
                   const std::vector<std::string>& args);

// Runs `program` with PCL_PRINTER naming a fresh file, and returns that
// file's contents as the printer bytes.
RunResult run_to_file(const std::string& program,
                      const std::vector<std::string>& args);

// Starts `runs` copies of `program` at once, all printing to `printer`, which
// must name a destination, and returns their exit statuses.
std::vector<int> run_concurrently(const std::string& program,
                                  const std::vector<std::string>& args,
                                  const char* printer, int runs);

}  // namespace testing_support

#endif  // TESTING_RUN_PROGRAM_H_

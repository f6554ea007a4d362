// Runs a built program as a child process with a printer file of its own, and
// collects what it wrote to stdout, stderr and the printer.
#ifndef TESTING_RUN_PROGRAM_H_
#define TESTING_RUN_PROGRAM_H_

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
  // A directory put first on PATH, before /usr/bin:/bin.
  std::string path_first;
  // Further NAME=VALUE entries of the environment.
  std::vector<std::string> env;
  // Standard output goes to this file instead of being collected.
  const char* output = nullptr;
  // Standard input: this text through a pipe, or /dev/null when unset.
  const std::string* input = nullptr;
  // Standard output is a pipe that no one reads, so that a write to it fails
  // with EPIPE (or kills with SIGPIPE).
  bool output_to_closed_pipe = false;
  // The run is sent `signal` after `signal_after_ms`, when it is not zero.
  int signal = 0;
  int signal_after_ms = 0;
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

// Reads a whole file; an absent file reads as empty.
std::string read_file(const std::string& path);

// Runs `program` with `args` (argv[1] on) and an environment holding only
// PATH=/usr/bin:/bin and what `options` adds. Standard output and standard
// error are collected in files.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options);

// Runs `program` with only PCL_PRINTER=`printer` added, unless it is null.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const char* printer);

// Runs `program` with PCL_PRINTER naming a fresh file, and returns that
// file's contents as the printer bytes.
RunResult run_to_file(const std::string& program,
                      const std::vector<std::string>& args);

// Starts `runs` copies of `program` at once, all printing to `printer`, and
// returns their exit statuses.
std::vector<int> run_concurrently(const std::string& program,
                                  const std::vector<std::string>& args,
                                  const char* printer, int runs);

}  // namespace testing_support

#endif  // TESTING_RUN_PROGRAM_H_

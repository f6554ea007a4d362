#include "testing/run_program.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace testing_support {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base ? base : "/tmp") + "/pcltest.XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// The directories of the PATH every run starts from.
const char* const DEFAULT_PATH = "/usr/bin:/bin";

// Whether `dir` is one of DEFAULT_PATH's, by another name or not, where the
// system's `lp` lives.
bool is_default_dir(const std::string& dir) {
  std::error_code ignored;
  std::filesystem::path canonical =
      std::filesystem::weakly_canonical(dir.empty() ? "." : dir, ignored);
  for (const char* system : {"/usr/bin", "/bin"}) {
    if (canonical == std::filesystem::weakly_canonical(system, ignored))
      return true;
  }
  return false;
}

// A run with PCL_PRINTER unset or empty prints to the system's default
// queue, through whatever `lp` its PATH finds first. So that no test ever
// reaches a real spooler, whether or not the machine has one, such a run
// must have a PATH the test made: a fake `lp` first, or no system directory
// at all. The rule does not look at /usr/bin, so that a test that breaks it
// fails on every machine, not only on one with cups-client.
void refuse_the_system_spooler(const std::string& program,
                               const RunOptions& options) {
  // The two are set through their own options, which the rule sees; an
  // entry of `env` would go around it.
  for (const std::string& e : options.env) {
    if (e.starts_with("PATH=") || e.starts_with("PCL_PRINTER="))
      throw std::logic_error("run_program: " + e.substr(0, e.find('=')) +
                             " of " + program +
                             " goes in its own RunOptions field, not in env");
  }
  if (options.printer != nullptr && *options.printer != '\0') return;
  std::string fault;
  if (!options.path.empty()) {
    std::string_view rest = options.path;
    for (;;) {
      size_t colon = rest.find(':');
      std::string dir(rest.substr(0, colon));
      if (is_default_dir(dir)) {
        fault = "its PATH holds " + dir + ", where the system's lp lives";
        break;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else if (options.path_first.empty()) {
    fault = "it has the default PATH, where the system's lp lives";
  } else if (access((options.path_first + "/lp").c_str(), X_OK) != 0) {
    fault = "its PATH finds no lp in " + options.path_first +
            " before the system's";
  }
  if (!fault.empty())
    throw std::logic_error(
        "run_program: refusing to run " + program +
        " with PCL_PRINTER unset or empty: " + fault +
        "; give the run a PATH of the test's own (RunOptions::path, or a "
        "fake lp in RunOptions::path_first)");
}

long time_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Waits for `pid` to end for at most `seconds` and `ms`. Returns false when
// it is still running then.
bool wait_within(pid_t pid, int seconds, int ms, int* wstatus,
                 long* max_rss_kb) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) throw std::runtime_error("pidfd_open");
  struct pollfd p = {pidfd, POLLIN, 0};
  int ready;
  while ((ready = poll(&p, 1, seconds * 1000 + ms)) < 0 && errno == EINTR) {
  }
  close(pidfd);
  if (ready == 0) return false;
  rusage usage;
  while (wait4(pid, wstatus, 0, &usage) < 0) {
    if (errno != EINTR) throw std::runtime_error("wait4");
  }
  *max_rss_kb = usage.ru_maxrss;
  return true;
}

}  // namespace

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
  refuse_the_system_spooler(program, options);
  TempDir dir;
  std::string out_path = dir.path() + "/out";
  std::string err_path = dir.path() + "/err";

  std::vector<char*> argv;
  std::string name = program;
  argv.push_back(name.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env = options.env;
  if (!options.path.empty())
    env.push_back("PATH=" + options.path);
  else
    env.push_back(
        "PATH=" + (options.path_first.empty() ? "" : options.path_first + ":") +
        DEFAULT_PATH);
  if (options.printer != nullptr)
    env.push_back(std::string("PCL_PRINTER=") + options.printer);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int input[2] = {-1, -1};
  if (options.input != nullptr && pipe2(input, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.input != nullptr)
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int broken[2] = {-1, -1};
  if (options.output_to_closed_pipe) {
    if (pipe2(broken, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    close(broken[0]);
    posix_spawn_file_actions_adddup2(&actions, broken[1], 1);
  } else {
    posix_spawn_file_actions_addopen(
        &actions, 1, options.output ? options.output : out_path.c_str(),
        O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  for (int fd : options.closed) posix_spawn_file_actions_addclose(&actions, fd);
  // The run gets a process group of its own, so that a run that outlives its
  // time is killed together with whatever it started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(),
                       envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (options.input != nullptr) close(input[0]);
  if (broken[1] >= 0) close(broken[1]);
  if (rc != 0) {
    if (options.input != nullptr) close(input[1]);
    throw std::runtime_error("cannot start " + program);
  }

  // The input goes in from a thread of its own, so that a program that
  // writes much before it reads cannot block us both.
  std::thread feeder;
  if (options.input != nullptr) {
    feeder = std::thread([fd = input[1], text = options.input] {
      // A program that ends without reading all of its input makes the
      // write fail with EPIPE, rather than end the test with SIGPIPE.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      std::string_view rest = *text;
      while (!rest.empty()) {
        ssize_t n = write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        rest.remove_prefix(static_cast<size_t>(n));
      }
      close(fd);
    });
  }

  RunResult result;
  int wstatus = 0;
  bool ended = false;
  if (options.signal != 0) {
    long start = time_ms();
    while (options.signal_from && !options.signal_from() && !ended &&
           time_ms() - start < options.seconds * 1000L)
      ended = wait_within(pid, 0, 1, &wstatus, &result.max_rss_kb);
    if (!ended)
      ended = wait_within(pid, 0, options.signal_after_ms, &wstatus,
                          &result.max_rss_kb);
    if (!ended) kill(pid, options.signal);
  }
  if (!ended &&
      !wait_within(pid, options.seconds, 0, &wstatus, &result.max_rss_kb)) {
    result.timed_out = true;
    kill(-pid, SIGKILL);
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
  }
  if (feeder.joinable()) feeder.join();
  result.status =
      WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const char* printer) {
  RunOptions options;
  options.printer = printer;
  return run(program, args, options);
}

RunResult run_tool(const std::string& program,
                   const std::vector<std::string>& args) {
  TempDir empty;
  RunOptions options;
  options.path = empty.path();
  return run(program, args, options);
}

RunResult run_to_file(const std::string& program,
                      const std::vector<std::string>& args) {
  TempDir dir;
  std::string printer = dir.path() + "/printer.pcl";
  RunResult result = run(program, args, printer.c_str());
  result.printer = read_file(printer);
  return result;
}

std::vector<int> run_concurrently(const std::string& program,
                                  const std::vector<std::string>& args,
                                  const char* printer, int runs) {
  RunOptions options;
  options.printer = printer;
  refuse_the_system_spooler(program, options);
  // Each run waits in a shell at a shared pipe until all are started, so
  // that the runs really overlap instead of finishing one by one. They are
  // spawned, not forked, since a test may have threads of its own, such as
  // a network printer's, whose locks a forked child would inherit held.
  int gate[2];
  if (pipe2(gate, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> words = {
      "/bin/sh", "-c", "read gate; exec \"$0\" \"$@\" </dev/null", program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string path_var = std::string("PATH=") + DEFAULT_PATH;
  std::string printer_var = std::string("PCL_PRINTER=") + printer;
  char* envp[] = {path_var.data(), printer_var.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, gate[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<pid_t> children;
  for (int i = 0; i < runs; ++i) {
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), envp) != 0)
      throw std::runtime_error("cannot start " + program);
    children.push_back(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(gate[0]);
  // The end of the gate's input lets every run go at once.
  close(gate[1]);
  // The runs share one deadline; one that outlives it is killed, and its
  // status is -1.
  std::vector<int> statuses;
  long deadline = time_ms() + 60 * 1000;
  for (pid_t pid : children) {
    int wstatus = 0;
    long max_rss_kb;
    int left = static_cast<int>(std::max(0L, deadline - time_ms()));
    if (!wait_within(pid, 0, left, &wstatus, &max_rss_kb)) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
      }
      statuses.push_back(-1);
      continue;
    }
    statuses.push_back(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1);
  }
  return statuses;
}

}  // namespace testing_support

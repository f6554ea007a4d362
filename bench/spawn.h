// Timing one run of a program for the benchmarks: spawned with its standard
// output on /dev/null and the printer on /dev/null unless a queue file is
// asked for, so that only the run itself counts.
#ifndef BENCH_SPAWN_H_
#define BENCH_SPAWN_H_

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

inline double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs `words` once, with its pages going to `printer`, and returns how many
// seconds it took. A program that cannot be started, or is killed, ends the
// benchmark.
inline double time_run(const std::vector<std::string>& words,
                       const std::string& printer = "/dev/null") {
  std::vector<char*> argv;
  for (const std::string& w : words)
    argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  std::string printer_var = "PCL_PRINTER=" + printer;
  char path[] = "PATH=/usr/bin:/bin";
  char* envp[] = {printer_var.data(), path, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  double start = now_seconds();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) {
    std::fprintf(stderr, "bench: cannot run %s\n", argv[0]);
    std::exit(1);
  }
  int status;
  waitpid(pid, &status, 0);
  double elapsed = now_seconds() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status)) {
    std::fprintf(stderr, "bench: %s was killed\n", argv[0]);
    std::exit(1);
  }
  return elapsed;
}

}  // namespace bench

#endif  // BENCH_SPAWN_H_

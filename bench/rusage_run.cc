// Runs a program and tells what it cost: `rusage_run OUT PROGRAM ARGS...`
// runs PROGRAM with its standard output to OUT and prints, on its own, the
// exit status, the seconds of CPU and the peak resident memory in KiB.
//
// A child's peak memory counts the memory of the process it was forked
// from up to its exec, so a large benchmark cannot measure its children
// itself; this small static program, started afresh, forks them instead.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: rusage_run OUT PROGRAM ARGS...\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || dup2(out, 1) < 0) _exit(127);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status;
  rusage usage;
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 1;
  double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
               usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  std::printf("%d %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1,
              cpu, usage.ru_maxrss);
  return 0;
}

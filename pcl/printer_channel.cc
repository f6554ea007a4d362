#include "pcl/printer_channel.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace pcl {
namespace {

// The destination used when PCL_PRINTER is unset or empty: the system's
// default queue, taking the page as raw bytes.
constexpr const char* DEFAULT_PRINTER = "|lp -o raw";

// Writes to a file descriptor: a device, a file, a FIFO or the pipe to a
// spooler.
class DescriptorSink final : public PrinterSink {
 public:
  bool write(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  int fd = -1;
  pid_t spooler = -1;
};

const char* program = "pcl";
PrinterSink* test_sink = nullptr;
std::string test_dest;
DescriptorSink device;

// The state of one run's use of the printer.
PrinterSink* sink = nullptr;
std::string dest;
bool failed = false;

void report(const char* why) {
  std::fprintf(stderr, "%s: printer %s: %s\n", program, dest.c_str(), why);
}

// Moves `fd` to a descriptor above standard error, so that a run started
// with stdin, stdout or stderr closed never writes its text to the printer.
int above_stdio(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

bool open_path(const char* path) {
  int fd =
      open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 || (fd = above_stdio(fd)) < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  // Runs that share a queue file or a device take turns, so that each page
  // arrives whole and contiguous.
  if (S_ISREG(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    while (flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
      }
    }
  }
  device.fd = fd;
  return true;
}

bool start_spooler(const char* command) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  int reader = above_stdio(fds[0]);
  int writer = reader < 0 ? -1 : above_stdio(fds[1]);
  if (reader < 0 || writer < 0) {
    int saved = errno;
    if (reader >= 0) close(reader);
    if (writer >= 0) close(writer);
    errno = saved;
    return false;
  }

  // The spooler reads the page on its standard input and talks on our
  // stderr, so that our stdout carries only the program's own text. Every
  // other descriptor of ours is close-on-exec and stays out of it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, reader, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);

  // We ignore SIGPIPE and SIGXFSZ for ourselves; the spooler gets them back.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  char sh[] = "sh";
  char dash_c[] = "-c";
  std::string text = command;
  char* argv[] = {sh, dash_c, text.data(), nullptr};
  pid_t pid;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(reader);
  if (rc != 0) {
    close(writer);
    errno = rc;
    return false;
  }
  device.fd = writer;
  device.spooler = pid;
  return true;
}

}  // namespace

bool printer_open() {
  if (test_sink != nullptr) {
    sink = test_sink;
    dest = test_dest;
    return true;
  }
  const char* env = std::getenv("PCL_PRINTER");
  dest = env != nullptr && *env != '\0' ? env : DEFAULT_PRINTER;
  // A reader that hangs up, or a queue file that reaches its size limit, is
  // a failed write to report, not a reason for the process to die silently.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  bool ok = dest[0] == '|' ? start_spooler(dest.c_str() + 1)
                           : open_path(dest.c_str());
  if (!ok) {
    report(std::strerror(errno));
    return false;
  }
  sink = &device;
  return true;
}

namespace {

void fail(int error) {
  if (!failed) report(std::strerror(error));
  failed = true;
}

}  // namespace

void printer_set_program(const char* name) { program = name; }

void printer_set_sink(PrinterSink* s, const char* name) {
  test_sink = s;
  test_dest = name;
}

int printer_write(std::string_view bytes) {
  if (sink == nullptr && !printer_open()) return -1;
  if (!sink->write(bytes)) {
    fail(errno);
    return -1;
  }
  return static_cast<int>(bytes.size());
}

bool printer_failed() { return failed; }

int printer_close() {
  if (sink == &device) {
    if (close(device.fd) != 0) fail(errno);
    if (device.spooler > 0) {
      int status = 0;
      pid_t waited;
      while ((waited = waitpid(device.spooler, &status, 0)) < 0 &&
             errno == EINTR) {
      }
      char why[64];
      if (waited < 0) {
        fail(errno);
      } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        std::snprintf(why, sizeof why, "spooler exited with status %d",
                      WEXITSTATUS(status));
        report(why);
        failed = true;
      } else if (WIFSIGNALED(status)) {
        std::snprintf(why, sizeof why, "spooler killed by signal %d",
                      WTERMSIG(status));
        report(why);
        failed = true;
      }
    }
    device = DescriptorSink();
  }
  int result = failed ? -1 : 0;
  sink = nullptr;
  failed = false;
  return result;
}

}  // namespace pcl

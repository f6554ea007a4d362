#include "pcl/spooler_destination.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pcl/above_stdio.h"

extern char** environ;

namespace pcl {
namespace {

// Says a timeout as PCL_PRINTER_TIMEOUT gave it, in seconds.
std::string seconds_text(int ms) {
  std::string text = std::to_string(ms / 1000);
  if (int millis = ms % 1000; millis != 0) {
    std::string fraction = std::to_string(1000 + millis).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + (ms == 1000 ? " second" : " seconds");
}

// The bytes in the pipe `fd` writes to that its reader has not taken.
long unread_on(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

}  // namespace

std::unique_ptr<SpoolerDestination> SpoolerDestination::start(
    std::string_view command, std::string* why) {
  int timeout_ms;
  if (!read_timeout(&timeout_ms, why)) return nullptr;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *why = std::strerror(errno);
    return nullptr;
  }
  int reader = above_stdio(fds[0]);
  int writer = above_stdio(fds[1]);
  if (reader < 0 || writer < 0) {
    *why = std::strerror(errno);
    if (reader >= 0) close(reader);
    if (writer >= 0) close(writer);
    return nullptr;
  }
  // The spooler's stdout is our stderr, or /dev/null where we have none, so
  // that a spooler never writes into a file that fd 2 happens to be.
  bool have_stderr = fcntl(STDERR_FILENO, F_GETFD) >= 0;
  // The spooler gets the signals we ignore or hold back at their defaults.
  // Every other descriptor of ours is close-on-exec and stays out of it.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGXFSZ, SIGCHLD, SIGTERM, SIGINT, SIGHUP})
    sigaddset(&defaults, sig);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc == 0) {
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) posix_spawn_file_actions_destroy(&actions);
  }
  pid_t pid = -1;
  if (rc == 0) {
    rc = posix_spawn_file_actions_adddup2(&actions, reader, STDIN_FILENO);
    if (rc == 0 && have_stderr)
      rc = posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO,
                                            STDOUT_FILENO);
    if (rc == 0 && !have_stderr)
      rc = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                            "/dev/null", O_WRONLY, 0);
    if (rc == 0 && !have_stderr)
      rc = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO,
                                            STDERR_FILENO);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    if (rc == 0) {
      char sh[] = "sh";
      char dash_c[] = "-c";
      std::string text(command);
      char* argv[] = {sh, dash_c, text.data(), nullptr};
      rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  close(reader);
  // Our end of the pipe does not block, so that a spooler that stops
  // reading is noticed within the timeout.
  if (rc == 0 && fcntl(writer, F_SETFL, O_NONBLOCK) != 0) rc = errno;
  if (rc != 0) {
    close(writer);
    if (pid > 0) {
      kill(pid, SIGKILL);
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    *why = std::strerror(rc);
    return nullptr;
  }
  return std::unique_ptr<SpoolerDestination>(
      new SpoolerDestination(writer, pid, timeout_ms));
}

SpoolerDestination::SpoolerDestination(int fd, pid_t pid, int timeout_ms)
    : fd_(fd), pid_(pid), timeout_ms_(timeout_ms) {}

SpoolerDestination::~SpoolerDestination() {
  if (fd_ >= 0) finish(true);
}

long SpoolerDestination::unread() const {
  return fd_ >= 0 ? unread_on(fd_) : -1;
}

bool SpoolerDestination::take(std::string_view bytes) {
  if (fd_ < 0 || error_ != 0 || !why_.empty()) return false;
  int error =
      write_with_progress(fd_, bytes, timeout_ms_, unread_on, &written_);
  if (error == ETIMEDOUT)
    why_ = "spooler read nothing for " + seconds_text(timeout_ms_);
  else
    error_ = error;
  return error == 0;
}

bool SpoolerDestination::wait_until_read() {
  ProgressClock clock(timeout_ms_);
  for (;;) {
    long left = unread();
    if (left <= 0) return true;
    // POLLERR comes as soon as the last reader is gone; a reader that takes
    // the rest gives no sign, so the pipe is looked at again soon.
    struct pollfd p = {fd_, 0, 0};
    if (poll(&p, 1, std::min(clock.slice(), 5)) > 0 &&
        (p.revents & POLLERR) != 0)
      return unread() == 0;
    if (!clock.moving(left)) {
      why_ = "spooler read nothing for " + seconds_text(timeout_ms_);
      return false;
    }
  }
}

void SpoolerDestination::finish(bool kill_first) {
  long left = unread();
  read_ = written_ - (left > 0 ? static_cast<uint64_t>(left) : 0);
  // A spooler that still runs after we gave up must not queue the part of
  // the job it has, so it goes before it sees the end of its input.
  if (kill_first) kill(pid_, SIGKILL);
  close(fd_);
  fd_ = -1;
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  std::string spooler;
  if (waited < 0)
    spooler = std::strerror(errno);
  else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    spooler =
        "spooler exited with status " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status) && !kill_first)
    spooler = "spooler killed by signal " + std::to_string(WTERMSIG(status));
  if (!why_.empty()) {
    fail(why_);
  } else if (error_ != 0 && error_ != EPIPE) {
    fail_errno(error_);
  } else if (!spooler.empty()) {
    fail(spooler);
  } else if (error_ == EPIPE || read_ < written_) {
    // It ended well, but hung up on part of the job, or left it unread.
    fail("spooler exited before reading the whole page");
  }
}

bool SpoolerDestination::end_job() {
  bool read_all = error_ == 0 && why_.empty() && wait_until_read();
  // A spooler that read nothing for the whole timeout is given up.
  finish(!why_.empty());
  return read_all && failure().empty();
}

void SpoolerDestination::abandon() {
  if (fd_ < 0) return;
  // A spooler that hung up ends by itself; one that is still reading is
  // stopped.
  finish(error_ != EPIPE);
}

uint64_t SpoolerDestination::bytes_held() {
  if (fd_ >= 0) {
    long left = unread();
    return written_ - (left > 0 ? static_cast<uint64_t>(left) : 0);
  }
  return read_;
}

std::string SpoolerDestination::count_text(long pages) const {
  return "; it had read " + std::to_string(pages) +
         (pages == 1 ? " page" : " pages");
}

}  // namespace pcl

#include "pcl/printer_channel.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pcl/socket_printer.h"

extern char** environ;

namespace pcl {
namespace {

// The destination used when PCL_PRINTER is unset or empty: the system's
// default queue, taking the page as raw bytes.
constexpr const char* DEFAULT_PRINTER = "|lp -o raw";

// Seconds a network printer may take to connect, to take each write and to
// end the job, unless PCL_PRINTER_TIMEOUT says otherwise.
constexpr double DEFAULT_TIMEOUT_SECONDS = 30;

// A page that grows past this is written in pieces of this size, so that
// memory stays bounded however long the page.
constexpr size_t PIECE_SIZE = 1 << 20;

const char* program = "pcl";
PrinterSink* test_sink = nullptr;
std::string test_dest = "sink";
bool count_pages = false;

// One run's use of the printer, from the open to the close. A new run starts
// from a fresh value of it.
struct Channel {
  bool open = false;
  std::string dest;
  // A test's sink, which takes each command as it comes.
  PrinterSink* sink = nullptr;
  int fd = -1;
  pid_t spooler = -1;
  // A network printer, which takes each write and ends the job within
  // `timeout_ms`.
  bool socket = false;
  int timeout_ms = -1;
  // A regular file, where a page that failed is cut off again.
  bool seekable = false;
  // Where the current page begins in a regular file.
  off_t page_start = 0;
  // The part of the current page not yet handed over.
  std::string page;
  // Pages handed over whole.
  long pages = 0;
  // The errno of the run's first failure, 0 while there is none.
  int error = 0;
};

Channel channel;

void report(const std::string& why) {
  std::string pages;
  if (count_pages)
    pages = " after " + std::to_string(channel.pages) +
            (channel.pages == 1 ? " page" : " pages");
  std::fprintf(stderr, "%s: printer %s: %s%s\n", program, channel.dest.c_str(),
               why.c_str(), pages.c_str());
}

// Closes `fd` without disturbing errno, which tells why it is given up.
void close_keeping_errno(int fd) {
  int saved = errno;
  close(fd);
  errno = saved;
}

// Moves `fd` to a descriptor above standard error, so that a run started
// with stdin, stdout or stderr closed never writes its text to the printer.
int above_stdio(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close_keeping_errno(fd);
  return moved;
}

// Takes the destination's exclusive lock, so that runs sharing a queue file,
// a FIFO or a device take turns and each page arrives whole and contiguous.
// A descriptor that cannot be locked is used unlocked.
bool lock(int fd) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINVAL || errno == EOPNOTSUPP || errno == ENOLCK) return true;
    if (errno != EINTR) return false;
  }
  return true;
}

bool open_path(const char* path) {
  int fd =
      open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 || (fd = above_stdio(fd)) < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !lock(fd)) {
    close_keeping_errno(fd);
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    // Under the lock the end of the file is where this run's page begins.
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) {
      close_keeping_errno(fd);
      return false;
    }
    channel.seekable = true;
    channel.page_start = end;
  }
  channel.fd = fd;
  return true;
}

// Runs `command` through /bin/sh with the read end of a pipe as its standard
// input and our stderr as its stdout, or /dev/null where we have no stderr,
// so that our stdout carries only the program's own text.
bool start_spooler(const char* command) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  int reader = above_stdio(fds[0]);
  int writer = above_stdio(fds[1]);
  if (reader < 0 || writer < 0) {
    if (reader >= 0) close_keeping_errno(reader);
    if (writer >= 0) close_keeping_errno(writer);
    return false;
  }
  bool have_stderr = fcntl(STDERR_FILENO, F_GETFD) >= 0;

  // A caller may have left SIGCHLD ignored, which would make the kernel reap
  // the spooler before its status can be collected.
  signal(SIGCHLD, SIG_DFL);

  // We ignore SIGPIPE and SIGXFSZ for ourselves; the spooler gets them back
  // at their defaults, and SIGCHLD too. Every other descriptor of ours is
  // close-on-exec and stays out of it.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigaddset(&defaults, SIGCHLD);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc == 0) {
    rc = posix_spawnattr_init(&attr);
    if (rc != 0) posix_spawn_file_actions_destroy(&actions);
  }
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
      std::string text = command;
      char* argv[] = {sh, dash_c, text.data(), nullptr};
      rc = posix_spawn(&channel.spooler, "/bin/sh", &actions, &attr, argv,
                       environ);
      if (rc != 0) channel.spooler = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  close(reader);
  if (rc != 0) {
    close(writer);
    errno = rc;
    return false;
  }
  channel.fd = writer;
  return true;
}

// Reads PCL_PRINTER_TIMEOUT into the channel, in seconds, with a fraction
// where wanted.
bool read_timeout(std::string* why) {
  const char* env = std::getenv("PCL_PRINTER_TIMEOUT");
  double seconds = DEFAULT_TIMEOUT_SECONDS;
  if (env != nullptr && *env != '\0') {
    char* end = nullptr;
    seconds = std::strtod(env, &end);
    if (*end != '\0' || !std::isfinite(seconds) || seconds <= 0 ||
        seconds > 86400) {
      *why = std::string("PCL_PRINTER_TIMEOUT '") + env +
             "' is not a number of seconds from 0 to 86400";
      return false;
    }
  }
  channel.timeout_ms = std::max(1, static_cast<int>(seconds * 1000));
  return true;
}

bool open_socket(const std::string& uri, std::string* why) {
  SocketAddress address;
  if (!read_timeout(why) || !parse_socket_uri(uri, &address, why)) return false;
  int fd = connect_socket_printer(address, channel.timeout_ms, why);
  channel.fd = fd < 0 ? -1 : above_stdio(fd);
  channel.socket = true;
  return channel.fd >= 0;
}

// Waits until the destination is ready for `events`, within the timeout of
// a network printer. Returns false with errno set when it is not.
bool wait_for(short events) {
  struct pollfd p = {channel.fd, events, 0};
  int ready;
  while ((ready = poll(&p, 1, channel.timeout_ms)) < 0 && errno == EINTR) {
  }
  if (ready == 0) errno = ETIMEDOUT;
  return ready > 0;
}

// Notes the run's first failure. A page that failed in a queue file is cut
// off again while the lock is held, so the file keeps only whole pages.
void fail(int error) {
  if (channel.error == 0) channel.error = error;
  if (channel.seekable) {
    while (ftruncate(channel.fd, channel.page_start) != 0 && errno == EINTR) {
    }
  }
}

// Hands `bytes` to the destination, finishing short writes and retrying
// interrupted ones.
bool write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(channel.fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // A network printer, or a descriptor left non-blocking, that cannot
      // take more yet is waited for.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(POLLOUT))
        continue;
      fail(errno);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Hands over the page gathered so far, unless the run has already failed.
bool hand_over() {
  bool ok = channel.error == 0 && write_all(channel.page);
  channel.page.clear();
  return ok;
}

// Waits until the spooler has read every byte in the pipe, or until no one
// is left to read them. Returns false in the second case.
bool wait_until_read() {
  for (;;) {
    int unread = 0;
    if (ioctl(channel.fd, FIONREAD, &unread) != 0 || unread == 0) return true;
    // POLLERR comes as soon as the last reader is gone; otherwise look again
    // after a moment.
    struct pollfd p = {channel.fd, 0, 0};
    if (poll(&p, 1, 5) > 0 && (p.revents & POLLERR) != 0) {
      return ioctl(channel.fd, FIONREAD, &unread) == 0 && unread == 0;
    }
  }
}

// Ends a job on a network printer: it closes the connection once it has
// taken the whole job; what it sends back is of no interest. A reset, or no
// close within the timeout, fails the run.
void end_socket_job() {
  if (shutdown(channel.fd, SHUT_WR) != 0) {
    // A printer that has reset the connection leaves its reason pending.
    int error = errno;
    socklen_t size = sizeof error;
    getsockopt(channel.fd, SOL_SOCKET, SO_ERROR, &error, &size);
    fail(error != 0 ? error : errno);
    return;
  }
  char discard[4096];
  for (;;) {
    ssize_t n = read(channel.fd, discard, sizeof discard);
    if (n == 0) return;
    if (n > 0 || errno == EINTR) continue;
    if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait_for(POLLIN)) {
      fail(errno);
      return;
    }
  }
}

// Collects the spooler's status and returns why it failed, or an empty text
// when it ended well.
std::string spooler_failure() {
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(channel.spooler, &status, 0)) < 0 &&
         errno == EINTR) {
  }
  if (waited < 0) return std::strerror(errno);
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return "spooler exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "spooler killed by signal " + std::to_string(WTERMSIG(status));
  return "";
}

}  // namespace

void printer_set_program(const char* name) { program = name; }

void printer_set_sink(PrinterSink* sink, const char* dest) {
  test_sink = sink;
  test_dest = dest;
  channel = Channel();
  if (sink != nullptr) {
    channel.open = true;
    channel.sink = sink;
    channel.dest = dest;
  }
}

void printer_count_pages(bool on) { count_pages = on; }

bool printer_open() {
  channel = Channel();
  if (test_sink != nullptr) {
    printer_set_sink(test_sink, test_dest.c_str());
    return true;
  }
  const char* env = std::getenv("PCL_PRINTER");
  channel.dest = env != nullptr && *env != '\0' ? env : DEFAULT_PRINTER;
  // A reader that hangs up, or a queue file that reaches its size limit, is
  // a failed write to report, not a reason for the process to die silently.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  std::string why;
  bool ok;
  if (channel.dest[0] == '|') {
    ok = start_spooler(channel.dest.c_str() + 1);
  } else if (channel.dest.starts_with(SOCKET_SCHEME)) {
    // A network printer serialises its own jobs; there is nothing to lock.
    ok = open_socket(channel.dest, &why);
  } else {
    ok = open_path(channel.dest.c_str());
  }
  if (!ok) {
    report(why.empty() ? std::strerror(errno) : why);
    channel = Channel();
    return false;
  }
  channel.open = true;
  return true;
}

bool printer_is_open() { return channel.open; }

int printer_write(std::string_view bytes) {
  if (!channel.open) {
    errno = EBADF;
    return -1;
  }
  if (channel.sink != nullptr) {
    if (!channel.sink->write(bytes)) {
      fail(errno);
      return -1;
    }
  } else if (channel.error == 0) {
    channel.page.append(bytes);
    while (channel.page.size() >= PIECE_SIZE &&
           write_all(std::string_view(channel.page).substr(0, PIECE_SIZE)))
      channel.page.erase(0, PIECE_SIZE);
  }
  return channel.error == 0 ? static_cast<int>(bytes.size()) : -1;
}

int printer_end_page() {
  if (!channel.open) return -1;
  if (channel.sink != nullptr) {
    if (channel.error == 0) ++channel.pages;
  } else if (hand_over()) {
    ++channel.pages;
    if (channel.seekable) channel.page_start = lseek(channel.fd, 0, SEEK_CUR);
  }
  return channel.error == 0 ? 0 : -1;
}

int printer_close() {
  if (!channel.open) return 0;
  std::string why;
  if (channel.sink == nullptr) {
    // What is left is a page without its end, as after a rejected text.
    if (!channel.page.empty()) hand_over();
    bool unread =
        channel.spooler > 0 && channel.error == 0 && !wait_until_read();
    if (channel.socket && channel.error == 0) end_socket_job();
    if (close(channel.fd) != 0 && channel.error == 0) channel.error = errno;
    if (channel.spooler > 0) {
      why = spooler_failure();
      // A spooler that ended well but left part of the page unread, or hung
      // up on it, failed all the same.
      if (why.empty() && (unread || channel.error == EPIPE))
        why = "spooler exited before reading the whole page";
    }
  }
  if (why.empty() && channel.error != 0) why = std::strerror(channel.error);
  if (!why.empty()) report(why);
  channel = Channel();
  return why.empty() ? 0 : -1;
}

}  // namespace pcl

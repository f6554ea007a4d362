#include "mailing/serial.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "pcl/above_stdio.h"

namespace mailing {
namespace {

// The longest file taken: a serial has at most nine digits.
constexpr size_t MOST_BYTES = 32;

std::string error_text() { return std::strerror(errno); }

// Reads the serial in `path` into `next`.
std::string read_serial(const std::string& path, long long* next) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT)
      return "No such file or directory (--first-serial N starts one)";
    return error_text();
  }
  char text[MOST_BYTES + 1];
  size_t size = 0;
  while (size < sizeof text) {
    ssize_t n = read(fd, text + size, sizeof text - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string why = error_text();
      close(fd);
      return why;
    }
    if (n == 0) break;
    size += static_cast<size_t>(n);
  }
  close(fd);
  // The file holds digits and a line end, as advance writes it.
  size_t digits = 0;
  long long value = 0;
  while (digits < size && digits < 18 && text[digits] >= '0' &&
         text[digits] <= '9')
    value = value * 10 + (text[digits++] - '0');
  bool ends = digits == size || (digits + 1 == size && text[digits] == '\n');
  if (digits == 0 || !ends) return "does not hold a serial number";
  *next = value;
  return "";
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Writes `value` to `path` durably: into a file beside it, synced, renamed
// over it, and the directory synced so that the rename itself lasts.
std::string write_serial(const std::string& path, long long value) {
  mode_t mode = 0666;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return "cannot write " + temp + ": " + error_text();
  std::string text = std::to_string(value) + "\n";
  const char* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    at += n;
    left -= static_cast<size_t>(n);
  }
  if (left > 0 || fsync(fd) != 0) {
    std::string why = "cannot write " + temp + ": " + error_text();
    close(fd);
    unlink(temp.c_str());
    return why;
  }
  if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    std::string why = error_text();
    unlink(temp.c_str());
    return why;
  }
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "."
                    : slash == 0               ? "/"
                                               : path.substr(0, slash);
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return "cannot sync " + dir + ": " + error_text();
  int synced = fsync(dir_fd);
  std::string why =
      synced == 0 ? "" : "cannot sync " + dir + ": " + error_text();
  close(dir_fd);
  return why;
}

}  // namespace

SerialFile::~SerialFile() {
  if (lock_fd_ >= 0) close(lock_fd_);
}

std::string SerialFile::peek(const std::string& path, long long first,
                             long long* next) {
  if (first >= 0) {
    if (exists(path)) return "exists already; --first-serial starts a new one";
    *next = first;
    return "";
  }
  return read_serial(path, next);
}

std::string SerialFile::open(const std::string& path, long long first) {
  path_ = path;
  // A mistyped path fails before anything is made beside it.
  if (first < 0 && !exists(path)) return read_serial(path, &next_);
  std::string lock_path = path + ".lock";
  // Kept above standard error, so that a run started without standard
  // output never writes its text into the lock file.
  lock_fd_ = pcl::above_stdio(
      ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (lock_fd_ < 0) return "cannot open " + lock_path + ": " + error_text();
  // The lock is on a file that is never replaced: a lock on the serial file
  // itself would be lost to the next run with its first rename.
  while (flock(lock_fd_, LOCK_EX) != 0) {
    if (errno != EINTR) return "cannot lock " + lock_path + ": " + error_text();
  }
  if (first < 0) return read_serial(path, &next_);
  if (exists(path)) return "exists already; --first-serial starts a new one";
  next_ = first;
  return write_serial(path, first);
}

std::string SerialFile::advance(long long next) {
  std::string why = write_serial(path_, next);
  if (why.empty()) next_ = next;
  return why;
}

}  // namespace mailing

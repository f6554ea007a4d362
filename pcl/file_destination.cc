#include "pcl/file_destination.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "pcl/above_stdio.h"

namespace pcl {
namespace {

// Takes the exclusive lock of `fd`. A descriptor that cannot be locked, such
// as some devices, is used unlocked.
bool lock(int fd) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINVAL || errno == EOPNOTSUPP || errno == ENOLCK) return true;
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<FileDestination> FileDestination::open(const std::string& path,
                                                       std::string* why) {
  int fd = ::open(path.c_str(),
                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
  fd = above_stdio(fd);
  struct stat st;
  off_t end = 0;
  bool ok = fd >= 0 && fstat(fd, &st) == 0 && lock(fd);
  // Under the lock the end of a regular file is where this job begins.
  if (ok && S_ISREG(st.st_mode)) ok = (end = lseek(fd, 0, SEEK_END)) >= 0;
  if (!ok) {
    *why = std::strerror(errno);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileDestination>(
      new FileDestination(fd, S_ISREG(st.st_mode), S_ISFIFO(st.st_mode), end));
}

FileDestination::FileDestination(int fd, bool regular, bool fifo, off_t end)
    : fd_(fd), regular_(regular), fifo_(fifo), page_start_(end) {}

FileDestination::~FileDestination() {
  if (fd_ >= 0) close(fd_);
}

bool FileDestination::take(std::string_view bytes) {
  if (fd_ < 0 || !failure().empty()) return false;
  while (!bytes.empty()) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // A descriptor that was left non-blocking, such as an inherited
      // /dev/fd/N, is waited for as a blocking one would be.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        struct pollfd p = {fd_, POLLOUT, 0};
        if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return fail_errno(errno);
    }
    written_ += static_cast<uint64_t>(n);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void FileDestination::page_taken() {
  if (regular_) page_start_ += static_cast<off_t>(written_ - whole_);
  whole_ = written_;
}

void FileDestination::withdraw_in_signal_handler() {
  if (!regular_ || fd_ < 0) return;
  while (ftruncate(fd_, page_start_.load()) != 0 && errno == EINTR) {
  }
}

uint64_t FileDestination::bytes_held() {
  // A FIFO's reader holds what it has taken out; what still sits in the
  // pipe goes when the last descriptor on it is closed.
  int unread = 0;
  if (fifo_ && fd_ >= 0 && ioctl(fd_, FIONREAD, &unread) == 0 && unread > 0)
    return written_ - std::min(written_, static_cast<uint64_t>(unread));
  return written_;
}

bool FileDestination::end_job() {
  if (fifo_) written_ = bytes_held();
  int fd = fd_;
  fd_ = -1;
  // A device or a file system may report a failure only at the close.
  return close(fd) == 0 || fail_errno(errno);
}

void FileDestination::abandon() {
  if (fd_ < 0) return;
  // The lock is still ours, so nothing has come after the partial page.
  if (regular_ && written_ != whole_) {
    while (ftruncate(fd_, page_start_.load()) != 0 && errno == EINTR) {
    }
    written_ = whole_;
  }
  if (fifo_) written_ = bytes_held();
  close(fd_);
  fd_ = -1;
}

}  // namespace pcl

#include "pcl/destination.h"

#include <errno.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pcl {
namespace {

// Seconds a spooler or a network printer may go without progress, unless
// PCL_PRINTER_TIMEOUT says otherwise, and the most it may say.
constexpr long DEFAULT_TIMEOUT_SECONDS = 30;
constexpr long MAX_TIMEOUT_SECONDS = 86400;

// The longest wait between two looks at the progress of the other side.
constexpr int SLICE_MS = 50;

}  // namespace

std::string Destination::count_text(long pages) const {
  return " after " + std::to_string(pages) + (pages == 1 ? " page" : " pages");
}

bool Destination::fail(std::string why) {
  if (failure_.empty()) failure_ = std::move(why);
  return false;
}

bool Destination::fail_errno(int error) {
  return fail(std::strerror(error != 0 ? error : EIO));
}

bool read_timeout(int* timeout_ms, std::string* why) {
  const char* env = std::getenv("PCL_PRINTER_TIMEOUT");
  *timeout_ms = static_cast<int>(DEFAULT_TIMEOUT_SECONDS * 1000);
  if (env == nullptr || *env == '\0') return true;
  // Decimal digits with at most three after a point: milliseconds, which
  // is as fine as the waits go. No sign, space, exponent or hex.
  long whole = 0, millis = 0;
  int fraction_digits = -1;
  bool digits = false, ok = true;
  for (const char* c = env; *c != '\0' && ok; ++c) {
    if (*c == '.' && fraction_digits < 0) {
      fraction_digits = 0;
    } else if (*c >= '0' && *c <= '9') {
      digits = true;
      if (fraction_digits < 0) {
        whole = std::min(whole * 10 + (*c - '0'), MAX_TIMEOUT_SECONDS + 1);
      } else if (++fraction_digits <= 3) {
        millis = millis * 10 + (*c - '0');
      } else if (*c != '0') {
        ok = false;
      }
    } else {
      ok = false;
    }
  }
  for (int d = std::max(fraction_digits, 0); d < 3; ++d) millis *= 10;
  long total = whole * 1000 + millis;
  if (!ok || !digits || total < 1 || total > MAX_TIMEOUT_SECONDS * 1000) {
    *why = std::string("PCL_PRINTER_TIMEOUT '") + env +
           "' is not a decimal number of seconds from 0.001 to 86400";
    return false;
  }
  *timeout_ms = static_cast<int>(total);
  return true;
}

long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

int write_with_progress(int fd, std::string_view bytes, int timeout_ms,
                        long (*unsent)(int fd), uint64_t* written) {
  ProgressClock clock(timeout_ms);
  while (!bytes.empty()) {
    // The channel ignores SIGPIPE, so a reader that is gone is EPIPE.
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      *written += static_cast<uint64_t>(n);
      bytes.remove_prefix(static_cast<size_t>(n));
      clock = ProgressClock(timeout_ms);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    // The other side's buffer is full; each byte it takes from it is
    // progress, though ours may not yet have room enough to say so.
    struct pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, clock.slice()) < 0 && errno != EINTR) return errno;
    if (p.revents == 0 && !clock.moving(unsent(fd))) return ETIMEDOUT;
  }
  return 0;
}

ProgressClock::ProgressClock(int timeout_ms)
    : timeout_ms_(timeout_ms), deadline_ms_(now_ms() + timeout_ms) {}

bool ProgressClock::moving(long unsent) {
  if (unsent >= 0 && unsent_ >= 0 && unsent < unsent_)
    deadline_ms_ = now_ms() + timeout_ms_;
  if (unsent >= 0) unsent_ = unsent;
  return now_ms() < deadline_ms_;
}

int ProgressClock::slice() const {
  long left = deadline_ms_ - now_ms();
  return static_cast<int>(std::clamp(left, 1L, static_cast<long>(SLICE_MS)));
}

}  // namespace pcl

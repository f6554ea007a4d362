#include "pcl/socket_destination.h"

#include <errno.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "pcl/above_stdio.h"

namespace pcl {
namespace {

constexpr std::string_view SCHEME = "socket://";

bool starts_with_scheme(std::string_view uri) {
  return uri.size() >= SCHEME.size() &&
         std::equal(SCHEME.begin(), SCHEME.end(), uri.begin(),
                    [](char s, char u) { return s == (u | 0x20) || s == u; });
}

// Connects `fd` to `ai` within `timeout_ms`. Returns 0 or an errno value.
int connect_within(int fd, const addrinfo* ai, int timeout_ms) {
  if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  long deadline = now_ms() + timeout_ms;
  for (;;) {
    struct pollfd p = {fd, POLLOUT, 0};
    long left = deadline - now_ms();
    if (left <= 0) return ETIMEDOUT;
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready == 0) return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }
}

// The bytes written on `fd` that the other side has not acknowledged.
long unacknowledged_on(int fd) {
  int n = 0;
  return ioctl(fd, SIOCOUTQ, &n) == 0 ? n : -1;
}

}  // namespace

bool parse_socket_uri(std::string_view uri, SocketAddress* address,
                      std::string* why) {
  if (!starts_with_scheme(uri)) {
    *why = "not a socket:// name";
    return false;
  }
  std::string_view rest = uri.substr(SCHEME.size());
  std::string_view host, port;
  if (rest.starts_with("[")) {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      *why = "IPv6 address without its closing ']'";
      return false;
    }
    host = rest.substr(1, close - 1);
    rest.remove_prefix(close + 1);
    if (!rest.empty() && !rest.starts_with(":")) {
      *why = "unexpected text after the host";
      return false;
    }
  } else {
    host = rest.substr(0, rest.find(':'));
    rest.remove_prefix(host.size());
  }
  if (host.empty()) {
    *why = "no host";
    return false;
  }
  if (host.find_first_of("/?#@[] ") != std::string_view::npos) {
    *why = "malformed host '" + std::string(host) + "'";
    return false;
  }
  if (rest.starts_with(":")) {
    port = rest.substr(1);
    long value = 0;
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) {
      if (c < '0' || c > '9') digits = false;
      value = value * 10 + (c - '0');
    }
    if (!digits) {
      *why = "port '" + std::string(port) + "' is not a number";
      return false;
    }
    if (value < 1 || value > 65535) {
      *why = "port " + std::string(port) + " out of range 1-65535";
      return false;
    }
  }
  address->host = host;
  address->port = port.empty() ? SOCKET_PRINTER_PORT : std::string(port);
  return true;
}

std::unique_ptr<SocketDestination> SocketDestination::connect(
    std::string_view uri, std::string* why) {
  int timeout_ms;
  SocketAddress address;
  if (!read_timeout(&timeout_ms, why) || !parse_socket_uri(uri, &address, why))
    return nullptr;
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int rc =
      getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
  if (rc != 0) {
    *why = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
    return nullptr;
  }
  // Each address has the whole timeout, so that one that never answers does
  // not leave the next without a chance.
  int error = ETIMEDOUT;
  int fd = -1;
  for (const addrinfo* ai = found; ai != nullptr && fd < 0; ai = ai->ai_next) {
    int s =
        socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
               ai->ai_protocol);
    if (s < 0) {
      error = errno;
      continue;
    }
    error = connect_within(s, ai, timeout_ms);
    if (error == 0 && (s = above_stdio(s)) < 0) error = errno;
    if (error == 0)
      fd = s;
    else if (s >= 0)
      close(s);
  }
  freeaddrinfo(found);
  if (fd < 0) {
    *why = std::strerror(error);
    return nullptr;
  }
  return std::unique_ptr<SocketDestination>(
      new SocketDestination(fd, timeout_ms));
}

SocketDestination::SocketDestination(int fd, int timeout_ms)
    : fd_(fd), timeout_ms_(timeout_ms) {}

SocketDestination::~SocketDestination() { abandon(); }

long SocketDestination::unacknowledged() const {
  long n = fd_ < 0 ? -1 : unacknowledged_on(fd_);
  // The FIN is not one of the job's bytes.
  return n < 0 ? n : std::max(0L, n - (shut_ ? 1 : 0));
}

uint64_t SocketDestination::bytes_held() {
  if (fd_ < 0) return held_;
  long unacked = unacknowledged();
  if (unacked < 0) return held_;
  return written_ - std::min(written_, static_cast<uint64_t>(unacked));
}

bool SocketDestination::fail_connection(int error) {
  // A printer that has reset the connection leaves its reason pending.
  int pending = 0;
  socklen_t size = sizeof pending;
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 &&
      pending != 0)
    error = pending;
  return fail_errno(error);
}

bool SocketDestination::take(std::string_view bytes) {
  if (fd_ < 0 || !failure().empty()) return false;
  int error = write_with_progress(fd_, bytes, timeout_ms_, unacknowledged_on,
                                  &written_);
  if (error == ETIMEDOUT) return fail_errno(error);
  return error == 0 || fail_connection(error);
}

bool SocketDestination::end_job() {
  if (fd_ < 0) return failure().empty();
  if (shutdown(fd_, SHUT_WR) != 0) {
    fail_connection(errno);
    abandon();
    return false;
  }
  shut_ = true;
  // First the printer acknowledges the job, as fast as it takes it; then it
  // closes, within the timeout. What it sends back meanwhile is of no
  // interest and buys it no time.
  ProgressClock clock(timeout_ms_);
  bool acknowledged = false;
  bool closed = false;
  long close_deadline = 0;
  char discard[4096];
  for (;;) {
    long unacked = unacknowledged();
    if (!acknowledged && unacked <= 0) {
      acknowledged = true;
      close_deadline = now_ms() + timeout_ms_;
    }
    if (closed && acknowledged) break;
    if (acknowledged ? now_ms() >= close_deadline : !clock.moving(unacked)) {
      fail_errno(ETIMEDOUT);
      break;
    }
    if (!closed) {
      ssize_t n = read(fd_, discard, sizeof discard);
      if (n >= 0) {
        closed = n == 0;
        continue;
      }
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        fail_connection(errno);
        break;
      }
    }
    // Once every byte is acknowledged only the close is awaited, by its own
    // deadline; before, the acknowledgements are looked at slice by slice.
    int wait = acknowledged
                   ? static_cast<int>(std::max(1L, close_deadline - now_ms()))
                   : clock.slice();
    struct pollfd p = {fd_, static_cast<short>(closed ? 0 : POLLIN), 0};
    if (poll(&p, 1, wait) < 0 && errno != EINTR) {
      fail_errno(errno);
      break;
    }
  }
  if (!failure().empty()) {
    abandon();
    return false;
  }
  held_ = written_;
  close(fd_);
  fd_ = -1;
  return true;
}

void SocketDestination::abandon() {
  if (fd_ < 0) return;
  held_ = bytes_held();
  // A reset rather than a close: what the printer has not acknowledged is
  // dropped, not sent after we have said how much it holds.
  linger reset = {1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  close(fd_);
  fd_ = -1;
}

}  // namespace pcl

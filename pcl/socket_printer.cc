/*
 * Splits a printer's name into host and port text, then resolves that pair and opens a TCP
 * connection to it. The two steps share no state: the caller passes the parsed address on, and
 * owns the socket that comes back. Failures come back as text in `why`, which stays untouched on
 * success. Each wait for a connection is measured against a deadline on one monotonic clock.
 */
#include "pcl/socket_printer.h"

#include <errno.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace pcl {
namespace {

// Monotonic, so that setting the system's time neither stretches nor cuts a wait.
long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Connects `fd` to `ai` within `timeout_ms`. Returns 0 or an errno value.
int connect_within(int fd, const addrinfo* ai, int timeout_ms) {
  // The socket does not block, so EINPROGRESS is the usual answer; after EINTR too the connection
  // goes on being made, and calling connect again would be wrong.
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return 0;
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
    // Writable means only that the attempt has ended; SO_ERROR tells how, with 0 for connected.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
  }
}

}  // namespace

bool parse_socket_uri(std::string_view uri, SocketAddress* address,
                      std::string* why) {
  if (!uri.starts_with(SOCKET_SCHEME)) {
    *why = "not a socket:// name";
    return false;
  }
  std::string_view rest = uri.substr(SOCKET_SCHEME.size());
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
    // Without a colon find gives npos, so the host is all of `rest`; otherwise `rest` keeps the
    // colon for the port check below.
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
    // A colon with nothing after it is refused, not given the default port. 70000 passes here and
    // fails the range check.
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

int connect_socket_printer(const SocketAddress& address, int timeout_ms,
                           std::string* why) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  int rc =
      getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
  if (rc != 0) {
    *why = rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc);
    return -1;
  }
  // All addresses share this deadline: of 5000 ms, a first address that fails after 3000 leaves
  // 2000 for the next.
  long deadline = now_ms() + timeout_ms;
  int error = ETIMEDOUT;
  int fd = -1;
  for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
    long left = deadline - now_ms();
    if (left <= 0) {
      error = ETIMEDOUT;
      break;
    }
    int s =
        socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
               ai->ai_protocol);
    if (s < 0) {
      error = errno;
      continue;
    }
    error = connect_within(s, ai, static_cast<int>(left));
    if (error == 0) {
      fd = s;
      break;
    }
    close(s);
  }
  freeaddrinfo(found);
  // The reason is that of the last address tried, or a timeout if time ran out before the next.
  if (fd < 0) *why = std::strerror(error);
  return fd;
}

}  // namespace pcl

#include "testing/loopback_printer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "testing/run_program.h"

namespace testing_support {

LoopbackPrinter::LoopbackPrinter(Behaviour behaviour, bool ipv6,
                                 size_t reset_after, std::string reply)
    : behaviour_(behaviour), reset_after_(reset_after), reply_(reply) {
  sockaddr_storage address = {};
  socklen_t size;
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_loopback;
    size = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof *a;
  }
  listener_ = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) !=
          0 ||
      listen(listener_, behaviour == ACCEPT_NOTHING ? 0 : 64) != 0)
    throw std::runtime_error("cannot listen on the loopback");
  int port = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                  : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  uri_ = std::string("socket://") + (ipv6 ? "[::1]" : "127.0.0.1") + ":" +
         std::to_string(port);
  if (behaviour == ACCEPT_NOTHING) {
    // Connections of our own fill the backlog, which is never drained.
    for (int i = 0; i < 4; ++i) {
      int fd = socket(address.ss_family,
                      SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&address), size);
      fillers_.push_back(fd);
    }
    return;
  }
  if (pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  thread_ = std::thread([this] { serve(); });
}

LoopbackPrinter::~LoopbackPrinter() {
  if (thread_.joinable()) {
    close(stop_[1]);
    thread_.join();
    close(stop_[0]);
  }
  for (int fd : fillers_) close(fd);
  close(listener_);
}

std::vector<std::string> LoopbackPrinter::jobs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_;
}

void LoopbackPrinter::serve() {
  std::vector<int> held;
  for (;;) {
    struct pollfd p[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) break;
    if (p[1].revents != 0) break;
    if ((p[0].revents & POLLIN) == 0) continue;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string job;
    char buffer[65536];
    for (;;) {
      size_t want = sizeof buffer;
      if (behaviour_ == RESET) want = std::min(want, reset_after_ - job.size());
      if (want == 0) break;
      ssize_t n = read(fd, buffer, want);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      job.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(job);
    }
    if (behaviour_ == RESET) {
      linger abort = {1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      close(fd);
    } else if (behaviour_ == HOLD_OPEN) {
      held.push_back(fd);
    } else {
      if (!reply_.empty()) {
        ssize_t ignored = write(fd, reply_.data(), reply_.size());
        (void)ignored;
      }
      close(fd);
    }
  }
  for (int fd : held) close(fd);
}

std::string print_over_socket(const std::string& program,
                              const std::vector<std::string>& args) {
  LoopbackPrinter printer(LoopbackPrinter::TAKE_JOBS);
  RunResult r = run(program, args, printer.uri().c_str());
  std::vector<std::string> jobs = printer.jobs();
  return jobs.size() == 1 ? jobs[0] : "";
}

}  // namespace testing_support

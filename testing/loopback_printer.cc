#include "testing/loopback_printer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "testing/run_program.h"

namespace testing_support {
namespace {

// Whether the stop pipe says to stop, waiting for it at most `ms`.
bool told_to_stop(int stop, int ms) {
  struct pollfd p = {stop, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

void reset(int fd) {
  linger abort = {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(fd);
}

}  // namespace

LoopbackPrinter::LoopbackPrinter(Behaviour behaviour, Options options)
    : behaviour_(behaviour), options_(std::move(options)) {
  sockaddr_storage address = {};
  socklen_t size;
  bool ipv6 = options_.address.find(':') != std::string::npos;
  if (ipv6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&address);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<uint16_t>(options_.port));
    inet_pton(AF_INET6, options_.address.c_str(), &a->sin6_addr);
    size = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&address);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<uint16_t>(options_.port));
    inet_pton(AF_INET, options_.address.c_str(), &a->sin_addr);
    size = sizeof *a;
  }
  listener_ = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // A printer that reads slowly, resets or closes at once has the smallest
  // receive buffer, so that what its TCP acknowledges is what it has read,
  // give or take a few hundred bytes: a reset drops what the printer had
  // acknowledged but not read.
  if (behaviour == RESET || behaviour == READ_SLOWLY ||
      behaviour == CLOSE_AT_ACCEPT) {
    int small = 1;
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) !=
          0 ||
      listen(listener_, behaviour == ACCEPT_NOTHING ? 0 : 64) != 0)
    throw std::runtime_error("cannot listen on the loopback at " +
                             options_.address + ": " + std::strerror(errno));
  port_ = ipv6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
               : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  uri_ = "socket://" +
         (ipv6 ? "[" + options_.address + "]" : options_.address) + ":" +
         std::to_string(port_);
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
  finish();
  for (int fd : fillers_) close(fd);
  close(listener_);
}

std::vector<std::string> LoopbackPrinter::jobs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_;
}

std::vector<std::string> LoopbackPrinter::finish() {
  if (thread_.joinable()) {
    close(stop_[1]);
    thread_.join();
    close(stop_[0]);
  }
  return jobs();
}

void LoopbackPrinter::add_job(std::string job) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(std::move(job));
}

std::string LoopbackPrinter::read_what_is_held(int fd) {
  std::string job;
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return job;
    job.append(buffer, static_cast<size_t>(n));
    bytes_read_ += static_cast<size_t>(n);
  }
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
    if (behaviour_ == NEVER_READ) {
      held.push_back(fd);
      continue;
    }
    // The job is noted before the connection ends, so that a program that
    // has seen the end finds its job there.
    add_job(read_job(fd));
    end_connection(fd, &held);
  }
  for (int fd : held) {
    if (behaviour_ == NEVER_READ) add_job(read_what_is_held(fd));
    close(fd);
  }
}

std::string LoopbackPrinter::read_job(int fd) {
  std::string job;
  char buffer[65536];
  if (behaviour_ == CLOSE_AT_ACCEPT) return job;
  for (;;) {
    size_t want = sizeof buffer;
    if (behaviour_ == RESET) want = std::min(want, options_.bytes - job.size());
    if (behaviour_ == READ_SLOWLY) want = std::min(want, options_.bytes);
    if (want == 0) break;
    if (behaviour_ == READ_SLOWLY &&
        told_to_stop(stop_[0], options_.interval_ms)) {
      // A printer told to stop takes the rest of the job at once, as far as
      // it comes within a while.
      for (struct pollfd p = {fd, POLLIN, 0}; poll(&p, 1, 2000) > 0;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        job.append(buffer, static_cast<size_t>(n));
        bytes_read_ += static_cast<size_t>(n);
      }
      break;
    }
    if (behaviour_ == DRIBBLE) {
      // A status byte goes out whenever the job pauses.
      struct pollfd p = {fd, POLLIN, 0};
      if (told_to_stop(stop_[0], 0)) break;
      if (poll(&p, 1, options_.interval_ms) == 0) {
        if (send(fd, "\0", 1, MSG_NOSIGNAL) < 0) break;
        continue;
      }
    }
    ssize_t n = read(fd, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    job.append(buffer, static_cast<size_t>(n));
    bytes_read_ += static_cast<size_t>(n);
  }
  return job;
}

void LoopbackPrinter::end_connection(int fd, std::vector<int>* held) {
  switch (behaviour_) {
    case RESET:
      reset(fd);
      return;
    case HOLD_OPEN:
      held->push_back(fd);
      return;
    case DRIBBLE:
      // The job has ended, and the printer goes on talking until it is told
      // to stop or the other side has gone.
      while (!told_to_stop(stop_[0], options_.interval_ms) &&
             send(fd, "\0", 1, MSG_NOSIGNAL) == 1) {
      }
      close(fd);
      return;
    default:
      if (!options_.reply.empty()) {
        ssize_t ignored =
            write(fd, options_.reply.data(), options_.reply.size());
        (void)ignored;
      }
      close(fd);
  }
}

std::string print_over_socket(const std::string& program,
                              const std::vector<std::string>& args) {
  LoopbackPrinter printer(LoopbackPrinter::TAKE_JOBS);
  RunResult r = run(program, args, printer.uri().c_str());
  std::vector<std::string> jobs = printer.jobs();
  return jobs.size() == 1 ? jobs[0] : "";
}

}  // namespace testing_support

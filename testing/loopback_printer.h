// A network printer for tests: it listens on an ephemeral port of the
// loopback, 127.0.0.1 or ::1, and serves one connection at a time in a
// thread of its own, behaving as it is told. No test connects anywhere else.
#ifndef TESTING_LOOPBACK_PRINTER_H_
#define TESTING_LOOPBACK_PRINTER_H_

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class LoopbackPrinter {
 public:
  enum Behaviour {
    // Reads each job to its end, sends `reply` back and closes.
    TAKE_JOBS,
    // Reads each job to its end and keeps the connection open.
    HOLD_OPEN,
    // Reads `reset_after` bytes of a job, then resets the connection.
    RESET,
    // Accepts nothing, with a backlog that the printer fills itself, so that
    // a new connection is never completed.
    ACCEPT_NOTHING,
  };

  // `ipv6` listens on ::1 instead of 127.0.0.1.
  explicit LoopbackPrinter(Behaviour behaviour, bool ipv6 = false,
                           size_t reset_after = 0, std::string reply = "");
  ~LoopbackPrinter();
  LoopbackPrinter(const LoopbackPrinter&) = delete;
  LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

  // The printer's name for PCL_PRINTER: socket://127.0.0.1:PORT or
  // socket://[::1]:PORT.
  const std::string& uri() const { return uri_; }

  // The bytes of each connection served so far, in the order they came.
  std::vector<std::string> jobs();

 private:
  void serve();

  Behaviour behaviour_;
  size_t reset_after_;
  std::string reply_;
  int listener_ = -1;
  // Connections of the printer's own that fill its backlog.
  std::vector<int> fillers_;
  // A pipe whose write end, once closed, tells the thread to stop.
  int stop_[2] = {-1, -1};
  std::string uri_;
  std::mutex mutex_;
  std::vector<std::string> jobs_;
  std::thread thread_;
};

// Runs `program` with `args` and PCL_PRINTER naming a printer that takes
// jobs, and returns the one job it received ("" when not exactly one).
std::string print_over_socket(const std::string& program,
                              const std::vector<std::string>& args);

}  // namespace testing_support

#endif  // TESTING_LOOPBACK_PRINTER_H_

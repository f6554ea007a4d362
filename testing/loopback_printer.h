// A network printer for tests: it listens on a port of the loopback and
// serves one connection at a time in a thread of its own, behaving as it is
// told, well or badly. No test connects anywhere else.
#ifndef TESTING_LOOPBACK_PRINTER_H_
#define TESTING_LOOPBACK_PRINTER_H_

#include <atomic>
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
    // Reads `bytes` of a job, then resets the connection.
    RESET,
    // Accepts nothing, with a backlog that the printer fills itself, so that
    // a new connection is never completed.
    ACCEPT_NOTHING,
    // Accepts, and reads nothing until the printer is finished: what its
    // TCP took in meanwhile is then the job.
    NEVER_READ,
    // Accepts and closes at once.
    CLOSE_AT_ACCEPT,
    // Reads each job to its end while it sends a status byte every
    // `interval_ms`, and never closes.
    DRIBBLE,
    // Reads `bytes` every `interval_ms` until the job ends, then closes.
    READ_SLOWLY,
  };

  struct Options {
    // The loopback address to listen on: 127.0.0.1, another of 127/8, or
    // ::1.
    std::string address = "127.0.0.1";
    // The port, or 0 for one the system picks.
    int port = 0;
    size_t bytes = 0;
    int interval_ms = 0;
    std::string reply;
  };

  explicit LoopbackPrinter(Behaviour behaviour)
      : LoopbackPrinter(behaviour, Options()) {}
  LoopbackPrinter(Behaviour behaviour, Options options);
  ~LoopbackPrinter();
  LoopbackPrinter(const LoopbackPrinter&) = delete;
  LoopbackPrinter& operator=(const LoopbackPrinter&) = delete;

  // The printer's name for PCL_PRINTER: socket://127.0.0.1:PORT or
  // socket://[::1]:PORT.
  const std::string& uri() const { return uri_; }
  int port() const { return port_; }

  // The bytes of each connection served so far, in the order they came.
  std::vector<std::string> jobs();

  // The bytes read so far, of every connection, the one being read included.
  size_t bytes_read() const { return bytes_read_; }

  // Stops serving and returns the jobs, the bytes that connections it never
  // read still held included.
  std::vector<std::string> finish();

 private:
  void serve();
  // Reads the job of one connection as the printer's behaviour says.
  std::string read_job(int fd);
  // Ends a connection whose job is read: closes it, resets it, or keeps it
  // in `held`.
  void end_connection(int fd, std::vector<int>* held);
  // Reads whatever `fd` holds now, up to its end or a reset.
  std::string read_what_is_held(int fd);
  void add_job(std::string job);

  Behaviour behaviour_;
  Options options_;
  int listener_ = -1;
  int port_ = 0;
  // Connections of the printer's own that fill its backlog.
  std::vector<int> fillers_;
  // A pipe whose write end, once closed, tells the thread to stop.
  int stop_[2] = {-1, -1};
  std::string uri_;
  std::atomic<size_t> bytes_read_ = 0;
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

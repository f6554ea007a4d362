// A CUPS print server of a test's own: Debian's cupsd with its
// configuration, spool, state, cache and logs in a temporary directory,
// listening on a free port of the loopback only, so that the tests print
// through the real spooler without ever touching the system's cupsd, its
// socket or its queues. Where cups or cups-client was missing at configure
// time, which only a configure without -DPCL_REQUIRE_TEST_TOOLS allows, the
// tests that need it are skipped, and the rest of the suite runs as on any
// machine without them.
#ifndef TESTING_CUPS_SERVER_H_
#define TESTING_CUPS_SERVER_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace testing_support {

// Whether the tests that need a CupsServer run; when not, they call
// GTEST_SKIP() << CUPS_MISSING first.
bool cups_available();
inline const char* const CUPS_MISSING =
    "cups or cups-client was missing at configure time";

class CupsServer {
 public:
  // Starts cupsd and waits until it takes connections; throws
  // std::runtime_error with its log when it does not.
  CupsServer();
  // Stops cupsd by its PID and waits for it.
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  // Where the clients reach the server, 127.0.0.1:PORT, for lp -h and
  // CUPS_SERVER.
  const std::string& address() const { return address_; }

  // Adds the raw queue `name`, which sends its jobs to `device`, such as
  // socket://127.0.0.1:PORT. Unless `enabled`, the queue is left as lpadmin
  // makes it without -E: disabled and rejecting jobs. Throws
  // std::runtime_error when lpadmin fails.
  void add_raw_queue(const std::string& name, const std::string& device,
                     bool enabled = true);

  // PCL_PRINTER for a raw job to `queue` of this server:
  // |lp -h 127.0.0.1:PORT -d QUEUE -o raw, with cups-client's lp, which a
  // run finds on its PATH.
  std::string printer(const std::string& queue) const;

  // The environment entries of a run that prints through the server, so
  // that lp finds no other server even when it is not told one.
  std::vector<std::string> env() const;

 private:
  // Starts cupsd on `port`; returns false when it ended before it took a
  // connection, which a port taken in the meantime causes.
  bool start(int port);
  void stop();

  TempDir dir_;
  std::string address_;
  pid_t pid_ = -1;
};

// Runs `program` with `args` once to a file and once through a raw queue of
// a CupsServer to a loopback printer, and checks that both runs end alike
// and that the printer received the file's bytes, exactly, as one job. It
// skips the calling test when !cups_available().
void expect_printed_through_cups(const std::string& program,
                                 const std::vector<std::string>& args);

}  // namespace testing_support

#endif  // TESTING_CUPS_SERVER_H_

#include "testing/cups_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "testing/loopback_printer.h"

namespace testing_support {

namespace {

using std::chrono::steady_clock;

// The server's files, as cups-files.conf names them. Every one is in the
// test's directory, so that nothing of /etc/cups, /var or /run is read or
// written; the printcap the server writes for other spoolers goes there too.
// The rest, the programs in /usr/lib/cups and the data in /usr/share/cups,
// are the package's.
const char* const FILES_CONF =
    "ServerRoot @/conf\n"
    "RequestRoot @/spool\n"
    "StateDir @/state\n"
    "CacheDir @/cache\n"
    "TempDir @/tmp\n"
    "ServerKeychain @/conf/ssl\n"
    "Printcap @/state/printcap\n"
    "ErrorLog @/log/error_log\n"
    "AccessLog @/log/access_log\n"
    "PageLog @/log/page_log\n";

// The server listens on the test's port of the loopback and nowhere else,
// neither on the system's socket nor announcing its queues, and lets anyone
// who reaches it add queues and print: it is the test's alone.
const char* const SERVER_CONF =
    "Listen 127.0.0.1:@\n"
    "Browsing No\n"
    "WebInterface No\n"
    "LogLevel warn\n"
    "<Policy default>\n"
    "  <Limit All>\n"
    "    Order deny,allow\n"
    "  </Limit>\n"
    "</Policy>\n";

// Writes `text` to `path` with each '@' replaced by `value`.
void write_conf(const std::string& path, const char* text,
                const std::string& value) {
  std::string conf;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '@')
      conf += value;
    else
      conf += *p;
  }
  std::ofstream out(path);
  out << conf;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

// A port of the loopback that nothing listens on now.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("cannot find a free port on the loopback");
  close(fd);
  return ntohs(address.sin_port);
}

bool accepts_connections(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool connected =
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// Waits until `printer` has received `count` jobs, for at most 30 seconds,
// and returns the jobs it has then: lp ends once the server has queued its
// job, which reaches the printer later.
std::vector<std::string> wait_for_jobs(LoopbackPrinter& printer, size_t count) {
  auto deadline = steady_clock::now() + std::chrono::seconds(30);
  std::vector<std::string> jobs;
  while ((jobs = printer.jobs()).size() < count &&
         steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return jobs;
}

}  // namespace

bool cups_available() { return PCL_CUPS_TESTS; }

CupsServer::CupsServer() {
  // The backends run as the server's user, lp, and read the spooled jobs,
  // so the directory is open to others for passing through. The server sets
  // the ownership and mode of its own directories as it starts.
  chmod(dir_.path().c_str(), 0711);
  for (const char* sub :
       {"/conf", "/spool", "/state", "/cache", "/tmp", "/log", "/empty"})
    mkdir((dir_.path() + sub).c_str(), 0755);
  write_conf(dir_.path() + "/conf/cups-files.conf", FILES_CONF, dir_.path());
  // A port picked free may be taken before the server listens on it, which
  // makes the server end at once; another port is tried then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (start(free_port())) return;
  }
  throw std::runtime_error("cupsd did not start:\n" +
                           read_file(dir_.path() + "/log/cupsd.out") +
                           read_file(dir_.path() + "/log/error_log"));
}

CupsServer::~CupsServer() { stop(); }

bool CupsServer::start(int port) {
  std::string port_text = std::to_string(port);
  address_ = "127.0.0.1:" + port_text;
  write_conf(dir_.path() + "/conf/cupsd.conf", SERVER_CONF, port_text);

  // Everything the child needs is made before the fork, so that the child
  // only moves descriptors and calls exec, as a child of a process with
  // threads must.
  std::string server_conf = dir_.path() + "/conf/cupsd.conf";
  std::string files_conf = dir_.path() + "/conf/cups-files.conf";
  std::string program = CUPSD;
  std::string foreground = "-f";
  std::string c = "-c";
  std::string s = "-s";
  char* argv[] = {
      program.data(), foreground.data(), c.data(), server_conf.data(),
      s.data(),       files_conf.data(), nullptr};
  // An environment of its own, so that no CUPS_SERVERROOT or the like of
  // the test's environment points the server at the system's files.
  std::string path = "PATH=/usr/bin:/bin";
  char* envp[] = {path.data(), nullptr};
  int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int log = open((dir_.path() + "/log/cupsd.out").c_str(),
                 O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (null < 0 || log < 0) throw std::runtime_error("cannot open cupsd's log");
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The server ends with the test even when the test is killed, by its
    // time limit for one, instead of outliving it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  close(null);
  close(log);
  if (pid_ < 0) throw std::runtime_error("cannot start cupsd");

  auto deadline = steady_clock::now() + std::chrono::seconds(20);
  while (steady_clock::now() < deadline) {
    int wstatus;
    if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (accepts_connections(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop();
  throw std::runtime_error("cupsd took no connection on " + address_ +
                           " within 20 seconds:\n" +
                           read_file(dir_.path() + "/log/error_log"));
}

void CupsServer::stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  auto deadline = steady_clock::now() + std::chrono::seconds(10);
  int wstatus;
  while (waitpid(pid_, &wstatus, WNOHANG) == 0) {
    if (steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &wstatus, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
}

void CupsServer::add_raw_queue(const std::string& name,
                               const std::string& device, bool enabled) {
  std::vector<std::string> args = {"-h", address_, "-p", name};
  if (enabled) args.push_back("-E");
  args.insert(args.end(), {"-v", device, "-m", "raw"});
  RunOptions options;
  options.path = dir_.path() + "/empty";
  options.env = env();
  options.seconds = 30;
  RunResult r = run(LPADMIN, args, options);
  if (r.status != 0)
    throw std::runtime_error("lpadmin -p " + name + " failed: " + r.err +
                             read_file(dir_.path() + "/log/error_log"));
}

std::string CupsServer::printer(const std::string& queue) const {
  return "|lp -h " + address_ + " -d " + queue + " -o raw";
}

std::vector<std::string> CupsServer::env() const {
  return {"CUPS_SERVER=" + address_};
}

void expect_printed_through_cups(const std::string& program,
                                 const std::vector<std::string>& args) {
  if (!cups_available()) GTEST_SKIP() << CUPS_MISSING;
  RunResult to_file = run_to_file(program, args);
  LoopbackPrinter printer(LoopbackPrinter::TAKE_JOBS);
  CupsServer cups;
  cups.add_raw_queue("labels", printer.uri());
  std::string lp = cups.printer("labels");
  RunOptions options;
  options.printer = lp.c_str();
  options.env = cups.env();
  RunResult r = run(program, args, options);
  EXPECT_EQ(to_file.status, r.status);
  EXPECT_EQ(to_file.out, r.out);
  // lp names the job it queued on its output, which goes to stderr; the
  // run adds nothing of its own.
  EXPECT_TRUE(r.err.starts_with("request id is labels-") &&
              r.err.find('\n') == r.err.size() - 1)
      << r.err;
  std::vector<std::string> jobs = wait_for_jobs(printer, 1);
  ASSERT_EQ(1u, jobs.size());
  // Compared as a whole, but not printed: a batch is megabytes.
  EXPECT_TRUE(to_file.printer == jobs[0])
      << to_file.printer.size() << " bytes to the file, " << jobs[0].size()
      << " through CUPS";
}

}  // namespace testing_support

#include "pcl/printer_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pcl/destination.h"
#include "pcl/page_layer.h"
#include "pcl/socket_destination.h"
#include "testing/loopback_printer.h"
#include "testing/run_program.h"
#include "testing/stderr_capture.h"

namespace pcl {
namespace {

using testing_support::LoopbackPrinter;
using testing_support::read_file;
using testing_support::run;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// Sends the channel to `printer` and collects what the channel writes to
// stderr while a test drives it in this process.
class ChannelTest : public testing_support::StderrCapture {
 protected:
  void SetUp() override {
    StderrCapture::SetUp();
    printer_set_program("channel_test");
  }

  void TearDown() override {
    printer_close();
    StderrCapture::TearDown();
    unsetenv("PCL_PRINTER");
  }

  void use(const std::string& printer) {
    setenv("PCL_PRINTER", printer.c_str(), 1);
  }
};

TEST_F(ChannelTest, PagesArriveWholeAtTheirEnd) {
  std::string path = dir_.path() + "/queue.pcl";
  use(path);
  ASSERT_TRUE(printer_open());
  EXPECT_EQ(3, printer_write("one"));
  EXPECT_EQ(4, printer_write("page"));
  // The file is created at the open, but nothing of the page is in it yet.
  EXPECT_EQ(0, access(path.c_str(), F_OK));
  EXPECT_EQ("", read_file(path));
  EXPECT_EQ(0, printer_end_page());
  EXPECT_EQ("onepage", read_file(path));
  EXPECT_EQ(0, printer_close());
  // The next run appends.
  ASSERT_TRUE(printer_open());
  printer_write("two");
  EXPECT_EQ(0, printer_close());
  EXPECT_EQ("onepagetwo", read_file(path));
  EXPECT_EQ("", stderr_text());
}

TEST_F(ChannelTest, WritesOutsideARunFail) {
  EXPECT_EQ(-1, printer_write("x"));
  EXPECT_EQ(-1, printer_end_page());
  EXPECT_EQ(0, printer_close());
}

TEST_F(ChannelTest, UnopenablePrinterIsOneLine) {
  struct Case {
    const char* printer;
    const char* line;
  } cases[] = {
      {"/no/such/dir/p.pcl",
       "channel_test: printer /no/such/dir/p.pcl: No such file or directory\n"},
      {"/", "channel_test: printer /: Is a directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    use(c.printer);
    std::string before = stderr_text();
    EXPECT_FALSE(printer_open());
    EXPECT_EQ(-1, printer_write("x"));
    EXPECT_EQ(before + c.line, stderr_text());
  }
}

TEST_F(ChannelTest, FullDeviceFailsTheRunWithOneLine) {
  use("/dev/full");
  ASSERT_TRUE(printer_open());
  EXPECT_EQ(3, printer_write("abc"));
  EXPECT_EQ(-1, printer_end_page());
  // The run has failed; nothing more is taken, and the close reports it once.
  EXPECT_EQ(-1, printer_write("def"));
  EXPECT_EQ(-1, printer_end_page());
  EXPECT_EQ(-1, printer_close());
  EXPECT_EQ("channel_test: printer /dev/full: No space left on device\n",
            stderr_text());
}

TEST_F(ChannelTest, PageEndFailsWhenTheHandOverFails) {
  use("/dev/full");
  ASSERT_TRUE(printer_open());
  EXPECT_EQ(22, page_begin(0));
  EXPECT_EQ(-1, page_end());
  EXPECT_EQ(-1, printer_close());
}

TEST_F(ChannelTest, NamesThatLookLikeUrisAreNeverFiles) {
  const std::string refused =
      ": unsupported printer URI; use socket://HOST[:PORT], |COMMAND, or ";
  struct Case {
    std::string printer;
    std::string line;
  } cases[] = {
      {"socket:127.0.0.1:9100", "channel_test: printer socket:127.0.0.1:9100" +
                                    refused + "./socket:... for a file\n"},
      {"ipp://printer.example/ipp/print",
       "channel_test: printer ipp://printer.example/ipp/print" + refused +
           "./ipp:... for a file\n"},
      {"lpr:queue",
       "channel_test: printer lpr:queue" + refused + "./lpr:... for a file\n"},
      // The scheme is the same in any case; nothing listens on port 1.
      {"SOCKET://127.0.0.1:1",
       "channel_test: printer SOCKET://127.0.0.1:1: Connection refused\n"},
      // Control bytes in a name are shown escaped, on one line.
      {"/no/such\ndir/\x1b[2J",
       "channel_test: printer /no/such\\x0adir/\\x1b[2J: No such file or "
       "directory\n"},
  };
  // The names are tried where a relative path would land in the test's own
  // directory.
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    use(c.printer);
    std::string before = stderr_text();
    EXPECT_FALSE(printer_open());
    EXPECT_EQ(before + c.line, stderr_text());
  }
  // Nothing was created; a file whose name has a colon is still reachable.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    names.push_back(entry.path().filename());
  EXPECT_EQ(std::vector<std::string>{"stderr"}, names);
  use("./socket:127.0.0.1:9100");
  ASSERT_TRUE(printer_open());
  printer_write("x");
  EXPECT_EQ(0, printer_close());
  EXPECT_EQ("x", read_file(dir_.path() + "/socket:127.0.0.1:9100"));
  std::filesystem::current_path(was);
}

TEST(TimeoutTest, DecimalSecondsOnly) {
  struct Case {
    const char* text;
    int ms;
  } cases[] = {
      {"30", 30000},       {"0.5", 500},      {"0.001", 1},
      {".25", 250},        {"5.", 5000},      {"1.2500", 1250},
      {"86400", 86400000}, {"", 30000},       {"0", -1},
      {"0.0001", -1},      {"0x10", -1},      {"+2", -1},
      {"-1", -1},          {" 5", -1},        {"5 ", -1},
      {"1e3", -1},         {"86400.001", -1}, {".", -1},
      {"1.2.3", -1},       {"inf", -1},       {"99999999999999999999", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    setenv("PCL_PRINTER_TIMEOUT", c.text, 1);
    int ms = 0;
    std::string why;
    bool ok = read_timeout(&ms, &why);
    EXPECT_EQ(c.ms >= 0, ok);
    if (ok) {
      EXPECT_EQ(c.ms, ms);
    } else {
      EXPECT_EQ(std::string("PCL_PRINTER_TIMEOUT '") + c.text +
                    "' is not a decimal number of seconds from 0.001 to 86400",
                why);
    }
  }
  unsetenv("PCL_PRINTER_TIMEOUT");
}

TEST_F(ChannelTest, SpoolerReceivesTheExactBytes) {
  std::string out = dir_.path() + "/spooled";
  use("|cat > " + out);
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  bytes += "\r\n\n\r";
  ASSERT_TRUE(printer_open());
  EXPECT_EQ(static_cast<int>(bytes.size()), printer_write(bytes));
  EXPECT_EQ(0, printer_end_page());
  EXPECT_EQ(0, printer_close());
  EXPECT_EQ(bytes, read_file(out));
  EXPECT_EQ("", stderr_text());
}

// Lists the descriptors of this process that a child would inherit.
std::set<int> inherited_descriptors() {
  std::set<int> fds = {0, 1, 2};
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename());
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && (flags & FD_CLOEXEC) == 0) fds.insert(fd);
  }
  return fds;
}

TEST_F(ChannelTest, SpoolerGetsNoDescriptorOfOurs) {
  std::set<int> expected = inherited_descriptors();
  // The listing goes to the spooler's stdout, which is our stderr; a
  // redirection would make the shell itself hold a descriptor more.
  use("|cat >/dev/null; ls /proc/$$/fd; true");
  ASSERT_TRUE(printer_open());
  printer_write("x");
  EXPECT_EQ(0, printer_close());
  std::set<int> seen;
  std::istringstream lines(stderr_text());
  for (int fd; lines >> fd;) seen.insert(fd);
  EXPECT_EQ(expected, seen);
}

int alarms = 0;
void count_alarm(int) { ++alarms; }

TEST_F(ChannelTest, InterruptedWritesAreRetried) {
  // A page far larger than a pipe holds goes into a pipe that is read only
  // after a while, and a timer without SA_RESTART interrupts the blocked
  // write again and again.
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  use("/dev/fd/" + std::to_string(fds[1]));
  const std::string page(300000, 'p');
  std::promise<std::string> received;
  std::thread reader([&] {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string got;
    char buffer[4096];
    while (got.size() < page.size()) {
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    received.set_value(got);
  });
  struct sigaction action = {};
  action.sa_handler = count_alarm;
  sigaction(SIGALRM, &action, nullptr);
  itimerval every_ms = {{0, 1000}, {0, 1000}};
  setitimer(ITIMER_REAL, &every_ms, nullptr);

  ASSERT_TRUE(printer_open());
  for (size_t at = 0; at < page.size(); at += 1000)
    printer_write(std::string_view(page).substr(at, 1000));
  int ended = printer_end_page();
  int seen = alarms;
  itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  signal(SIGALRM, SIG_DFL);
  EXPECT_EQ(0, ended);
  EXPECT_EQ(0, printer_close());
  reader.join();
  close(fds[0]);
  close(fds[1]);
  EXPECT_GT(seen, 0);
  EXPECT_TRUE(received.get_future().get() == page);
  EXPECT_EQ("", stderr_text());
}

// The driver's page `index` (0 for the first) of `size` bytes, built apart
// from the driver: the page start, its letter, the page end.
std::string driver_page(size_t size, int index) {
  return "\x1b&l0O\x1b(s0p10h12v0s0b3T" +
         std::string(size - 24, static_cast<char>('a' + index % 26)) +
         "\x1b"
         "E";
}

std::string driver_pages(size_t size, int count) {
  std::string pages;
  for (int i = 0; i < count; ++i) pages += driver_page(size, i);
  return pages;
}

// Returns the lines of `err` that the driver wrote itself.
std::string driver_lines(const std::string& err) {
  std::istringstream in(err);
  std::string ours;
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("channel_driver: ")) ours += line + "\n";
  return ours;
}

// Runs `program` so that a run that hangs fails the test within seconds.
RunResult run_bounded(const std::string& program,
                      const std::vector<std::string>& args,
                      RunOptions options) {
  options.seconds = std::min(options.seconds, 10);
  RunResult r = run(program, args, options);
  EXPECT_FALSE(r.timed_out) << program;
  return r;
}

RunResult run_bounded(const std::string& program,
                      const std::vector<std::string>& args,
                      const char* printer) {
  RunOptions options;
  options.printer = printer;
  return run_bounded(program, args, options);
}

// Runs the driver, bounded in time.
RunResult drive(const RunOptions& options, size_t size, int pages = 1,
                const char* last = nullptr) {
  std::vector<std::string> args = {std::to_string(size), std::to_string(pages)};
  if (last != nullptr) args.push_back(last);
  return run_bounded(CHANNEL_DRIVER_PATH, args, options);
}

RunResult drive(const std::string& printer, size_t size, int pages = 1) {
  RunOptions options;
  options.printer = printer.c_str();
  return drive(options, size, pages);
}

TEST(ChannelRunTest, SpoolersThatFail) {
  struct Case {
    const char* spooler;
    size_t size;
    const char* why;
  } cases[] = {
      // The page fits in the pipe, and the spooler ends without reading it.
      {"|true", 3096, "spooler exited before reading the whole page"},
      {"|exit 0", 3096, "spooler exited before reading the whole page"},
      {"|sleep 0.2", 3096, "spooler exited before reading the whole page"},
      {"|head -c 10 >/dev/null", 3096,
       "spooler exited before reading the whole page"},
      // A page larger than the pipe meets the closed pipe.
      {"|head -c 10 >/dev/null", 200000,
       "spooler exited before reading the whole page"},
      // The spooler's own failure outranks the broken pipe it caused.
      {"|false", 200000, "spooler exited with status 1"},
      {"|head -c 10 >/dev/null; exit 3", 200000,
       "spooler exited with status 3"},
      {"|kill -9 $$", 3096, "spooler killed by signal 9"},
      // The spooler gets SIGPIPE back at its default.
      {"|kill -PIPE $$", 3096, "spooler killed by signal 13"},
      {"|/no/such/spooler", 3096, "spooler exited with status 127"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spooler) + " " + std::to_string(c.size));
    RunResult r = drive(c.spooler, c.size);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(std::string("channel_driver: printer ") + c.spooler + ": " +
                  c.why + "\n",
              driver_lines(r.err));
  }
}

TEST(ChannelRunTest, SpoolersThatTakeTheirTime) {
  TempDir dir;
  std::string out = dir.path() + "/spooled";
  struct Case {
    std::string spooler;
    size_t size;
    int pages;
  } cases[] = {
      {"|sleep 0.2; cat > " + out, 3096, 1},
      {"|sleep 0.2; cat > " + out, 3096, 3},
      {"|cat > " + out, 3 << 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spooler + " " + std::to_string(c.size));
    RunResult r = drive(c.spooler, c.size, c.pages);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_TRUE(read_file(out) == driver_pages(c.size, c.pages));
  }
}

// The number of pages that a failure line says the printer holds, as
// " after N pages" or "; it had read N pages", or -1 when it says none.
long told_count(const std::string& line) {
  for (const char* lead : {" after ", "; it had read "}) {
    size_t at = line.rfind(lead);
    if (at != std::string::npos)
      return std::strtol(line.c_str() + at + std::strlen(lead), nullptr, 10);
  }
  return -1;
}

// How many of the driver's pages of `size` bytes `held` holds whole, after
// checking that it holds nothing but the start of the job.
long whole_pages(const std::string& held, size_t size, int pages) {
  std::string job = driver_pages(size, pages);
  EXPECT_TRUE(job.compare(0, held.size(), held) == 0)
      << held.size() << " bytes held are not the job's first";
  return static_cast<long>(held.size() / size);
}

TEST(ChannelRunTest, FailedBatchesCountWhatTheOtherSideRead) {
  TempDir dir;
  std::string out = dir.path() + "/spooled";
  struct Case {
    std::string spooler;
    int pages;
    const char* why;
    // The pages the spooler read: -1 for as many as it keeps in `out`.
    long read;
  } cases[] = {
      // Reads 10,000 bytes, three pages and part of a fourth, and ends well.
      {"|dd bs=10000 count=1 iflag=fullblock of=" + out + " 2>/dev/null", 20,
       "spooler exited before reading the whole page", -1},
      // Reads everything and fails, as lp does without a default queue.
      {"|cat >/dev/null; exit 1", 16, "spooler exited with status 1", 16},
      // Reads nothing, ever.
      {"|sleep 30", 100, "spooler read nothing for 0.5 seconds", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spooler);
    std::remove(out.c_str());
    RunOptions options;
    options.printer = c.spooler.c_str();
    options.env = {"PCL_PRINTER_TIMEOUT=0.5"};
    auto start = std::chrono::steady_clock::now();
    RunResult r = drive(options, 3096, c.pages);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(5));
    EXPECT_EQ(255, r.status);
    long read =
        c.read >= 0 ? c.read : whole_pages(read_file(out), 3096, c.pages);
    EXPECT_EQ("channel_driver: printer " + c.spooler + ": " + c.why +
                  "; it had read " + std::to_string(read) + " pages\n",
              driver_lines(r.err));
  }
}

TEST(ChannelRunTest, FifoWhoseReaderStopsCountsWhatItRead) {
  TempDir dir;
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // The reader takes 10,000 bytes and goes: three pages and part of a
  // fourth.
  std::future<std::string> received = std::async(std::launch::async, [&] {
    int fd = open(fifo.c_str(), O_RDONLY);
    std::string got(10000, '\0');
    size_t at = 0;
    while (at < got.size()) {
      ssize_t n = read(fd, got.data() + at, got.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fd);
    got.resize(at);
    return got;
  });
  RunResult r = drive(fifo, 3096, 100);
  EXPECT_EQ(255, r.status);
  long read = whole_pages(received.get(), 3096, 100);
  EXPECT_EQ(3, read);
  EXPECT_EQ("channel_driver: printer " + fifo + ": Broken pipe after " +
                std::to_string(read) + " pages\n",
            r.err);
}

TEST(ChannelRunTest, RunsStartedWithStandardDescriptorsClosed) {
  TempDir dir;
  std::string file = dir.path() + "/queue.pcl";
  std::string out = dir.path() + "/spooled";
  // The spooler talks on its stdout as well, which is our stderr, or
  // /dev/null when we have none.
  std::string spooler = "|echo spooler-says; cat > " + out;
  for (int mask = 0; mask < 8; ++mask) {
    for (bool to_spooler : {false, true}) {
      SCOPED_TRACE(std::to_string(mask) + (to_spooler ? " spooler" : " file"));
      std::remove(file.c_str());
      std::remove(out.c_str());
      RunOptions options;
      for (int fd = 0; fd < 3; ++fd)
        if (mask & (1 << fd)) options.closed.push_back(fd);
      options.printer = to_spooler ? spooler.c_str() : file.c_str();
      RunResult r = drive(options, 3096);
      EXPECT_EQ(2, r.status);
      EXPECT_EQ(driver_page(3096, 0), read_file(to_spooler ? out : file));
      bool have_stderr = (mask & 4) == 0;
      EXPECT_EQ(to_spooler && have_stderr ? "spooler-says\n" : "", r.err);
      EXPECT_EQ("", r.out);
    }
  }
}

TEST(ChannelRunTest, DefaultQueueIsLpRaw) {
  TempDir dir;
  std::string lp = dir.path() + "/lp";
  {
    std::ofstream script(lp);
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << dir.path()
           << "/args\ncat > " << dir.path() << "/page\n";
  }
  ASSERT_EQ(0, chmod(lp.c_str(), 0755));
  for (const char* printer : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(printer == nullptr ? "unset" : "empty");
    RunOptions options;
    options.printer = printer;
    options.path_first = dir.path();
    RunResult r = drive(options, 3096);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ("-o\nraw\n", read_file(dir.path() + "/args"));
    EXPECT_EQ(driver_page(3096, 0), read_file(dir.path() + "/page"));
  }
  // Without lp on PATH the default queue fails like any missing spooler. The
  // PATH is an empty directory, not the system's, where cups-client's lp
  // may live.
  TempDir empty;
  RunOptions without_lp;
  without_lp.path = empty.path();
  RunResult missing = drive(without_lp, 3096);
  EXPECT_EQ(255, missing.status);
  EXPECT_EQ(
      "channel_driver: printer |lp -o raw: spooler exited with status 127\n",
      driver_lines(missing.err));
}

TEST(ChannelRunTest, DeviceLockedByAnotherProcessIsWaitedFor) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, grantpt(master));
  ASSERT_EQ(0, unlockpt(master));
  std::string slave = ptsname(master);
  // One descriptor keeps the terminal open and raw; the other holds the lock.
  int keep = open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(keep, 0);
  termios raw;
  tcgetattr(keep, &raw);
  cfmakeraw(&raw);
  tcsetattr(keep, TCSANOW, &raw);
  int locked = open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_EQ(0, flock(locked, LOCK_EX));

  auto result =
      std::async(std::launch::async, [&] { return drive(slave, 300); });
  struct pollfd p = {master, POLLIN, 0};
  EXPECT_EQ(0, poll(&p, 1, 300)) << "the run wrote past the lock";
  flock(locked, LOCK_UN);
  std::string got;
  char buffer[512];
  while (got.size() < 300 && poll(&p, 1, 10000) > 0) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  RunResult r = result.get();
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(driver_page(300, 0), got);
  close(locked);
  close(keep);
  close(master);
}

TEST(ChannelRunTest, ConcurrentRunsLeaveWholePages) {
  TempDir dir;
  struct Case {
    bool fifo;
    size_t size;
    int runs;
  } cases[] = {
      {false, 3096, 40},  {true, 3096, 40},    {false, 200000, 16},
      {true, 200000, 16}, {false, 1500000, 8}, {true, 1500000, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.fifo ? "fifo " : "file ") + std::to_string(c.size));
    std::string path = dir.path() + "/printer";
    std::remove(path.c_str());
    std::future<std::string> received;
    int keep = -1;
    if (c.fifo) {
      ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
      // The reader holds a writer of its own, so that it sees no end of file
      // between one run and the next.
      int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
      keep = open(path.c_str(), O_WRONLY);
      fcntl(fd, F_SETFL, 0);
      size_t expected = c.size * static_cast<size_t>(c.runs);
      received = std::async(std::launch::async, [fd, expected] {
        std::string got;
        std::vector<char> buffer(1 << 16);
        while (got.size() < expected) {
          ssize_t n = read(fd, buffer.data(), buffer.size());
          if (n <= 0) break;
          got.append(buffer.data(), static_cast<size_t>(n));
        }
        close(fd);
        return got;
      });
    }
    std::vector<int> statuses = testing_support::run_concurrently(
        CHANNEL_DRIVER_PATH, {std::to_string(c.size)}, path.c_str(), c.runs);
    EXPECT_EQ(std::vector<int>(c.runs, 2), statuses);
    std::string got = c.fifo ? received.get() : read_file(path);
    if (keep >= 0) close(keep);
    std::string expected;
    for (int i = 0; i < c.runs; ++i) expected += driver_page(c.size, 0);
    EXPECT_TRUE(got == expected) << got.size() << " bytes";
  }
}

TEST(ChannelRunTest, QueueFileThatFillsUpKeepsOnlyWholePages) {
  TempDir dir;
  std::string queue = dir.path() + "/queue.pcl";
  struct Case {
    int blocks;  // of 512 bytes, as sh's ulimit -f counts
    size_t size;
    int pages;
    int whole;
    const char* after;
  } cases[] = {
      // The limit falls inside the last two bytes: the write is short, and
      // the rest of it fails.
      {1, 513, 1, 0, ""},
      {1, 514, 1, 0, ""},
      {2, 600, 2, 1, " after 1 page"},
      {4, 600, 5, 3, " after 3 pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " x " + std::to_string(c.pages));
    std::remove(queue.c_str());
    RunResult r = run_bounded(
        "/bin/sh",
        {"-c", "ulimit -f " + std::to_string(c.blocks) + "; exec \"$0\" \"$@\"",
         CHANNEL_DRIVER_PATH, std::to_string(c.size), std::to_string(c.pages)},
        queue.c_str());
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("channel_driver: printer " + queue + ": File too large" +
                  c.after + "\n",
              r.err);
    EXPECT_TRUE(read_file(queue) == driver_pages(c.size, c.whole));
  }
}

TEST(ChannelRunTest, PageWithoutItsEndIsHandedOverAtTheClose) {
  TempDir dir;
  std::string queue = dir.path() + "/queue.pcl";
  RunOptions options;
  options.printer = queue.c_str();
  RunResult r = drive(options, 500, 2, "unended");
  EXPECT_EQ(2, r.status);
  std::string unended = driver_page(500, 1);
  unended.resize(498);
  EXPECT_EQ(driver_page(500, 0) + unended, read_file(queue));
}

// Runs `args` with SIGCHLD ignored, as some daemons and job runners start
// their children.
RunResult run_ignoring_sigchld(std::vector<std::string> args,
                               const char* printer) {
  args.insert(args.begin(), {"-e", "$SIG{CHLD} = 'IGNORE'; exec @ARGV or die"});
  return run_bounded("/usr/bin/perl", args, printer);
}

TEST(ChannelRunTest, IgnoredSigchldStillGivesTheSpoolerStatus) {
  TempDir dir;
  std::string out = dir.path() + "/spooled";
  // The program really starts with SIGCHLD ignored: bit 17 of SigIgn. It
  // prints nothing, but is given a printer all the same, as every run is.
  std::string unused = dir.path() + "/unused.pcl";
  RunResult status = run_ignoring_sigchld(
      {"/bin/grep", "SigIgn", "/proc/self/status"}, unused.c_str());
  ASSERT_EQ(0, status.status);
  ASSERT_NE(0ul, std::stoul(status.out.substr(status.out.find('\t') + 1),
                            nullptr, 16) &
                     (1ul << 16))
      << status.out;
  struct Case {
    std::string spooler;
    int status;
    std::string err;
  } cases[] = {
      {"|cat > " + out, 2, ""},
      {"|exit 4", 255,
       "channel_driver: printer |exit 4: spooler exited with status 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spooler);
    RunResult r =
        run_ignoring_sigchld({CHANNEL_DRIVER_PATH, "3096"}, c.spooler.c_str());
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.err, r.err);
  }
  EXPECT_EQ(driver_page(3096, 0), read_file(out));
}

TEST(ChannelRunTest, OneSystemCallPerPageToAFile) {
  TempDir dir;
  std::string queue = dir.path() + "/queue.pcl";
  std::string log = dir.path() + "/trace";
  struct Case {
    size_t size;
    int pages;
    int writes;
  } cases[] = {
      {3096, 1, 1},
      {3096, 5, 5},
      // A page past 1 MiB goes out in pieces of 1 MiB as it grows.
      {(5 << 20) / 2, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " x " + std::to_string(c.pages));
    std::remove(queue.c_str());
    RunOptions options;
    options.printer = queue.c_str();
    // A sanitizer build's leak check cannot run under a tracer.
    options.env = {"ASAN_OPTIONS=detect_leaks=0"};
    RunResult r = run_bounded(
        STRACE,
        {"-f", "-qq", "-e", "trace=openat,write,lseek,ioctl,pwrite64", "-o",
         log, CHANNEL_DRIVER_PATH, std::to_string(c.size),
         std::to_string(c.pages)},
        options);
    ASSERT_EQ(2, r.status) << r.err;
    // Only the calls on the printer's descriptor count: a sanitizer's
    // runtime makes calls of its own.
    std::istringstream lines(read_file(log));
    std::string fd;
    int writes = 0, others = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.find("openat(AT_FDCWD, \"" + queue + "\"") != std::string::npos)
        fd = line.substr(line.rfind("= ") + 2);
      if (fd.empty()) continue;
      if (line.find("write(" + fd + ",") != std::string::npos)
        ++writes;
      else if (line.find("(" + fd + ",") != std::string::npos)
        ++others;
    }
    ASSERT_FALSE(fd.empty()) << read_file(log);
    EXPECT_EQ(c.writes, writes);
    // The one lseek finds the end of the file under the lock, at the open.
    EXPECT_EQ(1, others) << read_file(log);
    EXPECT_TRUE(read_file(queue) == driver_pages(c.size, c.pages));
  }
}

// Whether this process may make mount namespaces of its own, as root can.
bool can_unshare() {
  return geteuid() == 0 && run_bounded("/usr/bin/unshare", {"-m", "/bin/true"},
                                       testing_support::NOT_PRINTING)
                                   .status == 0;
}

TEST(ChannelRunTest, NameWhoseFirstAddressFailsTriesTheNext) {
  if (!can_unshare()) GTEST_SKIP() << "needs root to make a mount namespace";
  TempDir dir;
  std::string hosts = dir.path() + "/hosts";
  // The resolver lists 127.0.0.1 first, the nearer of the two to the
  // loopback's own address.
  std::ofstream(hosts) << "127.0.0.1 printer.test\n127.0.0.2 printer.test\n";
  using P = LoopbackPrinter;
  P::Options second;
  second.address = "127.0.0.2";
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "the first is silent" : "the first refuses");
    LoopbackPrinter printer(P::TAKE_JOBS, second);
    P::Options first;
    first.port = printer.port();
    std::unique_ptr<LoopbackPrinter> quiet;
    if (silent)
      quiet = std::make_unique<LoopbackPrinter>(P::ACCEPT_NOTHING, first);
    std::string uri = "socket://printer.test:" + std::to_string(printer.port());
    RunOptions options;
    options.printer = uri.c_str();
    options.env = {"PCL_PRINTER_TIMEOUT=0.5"};
    options.seconds = 10;
    auto start = std::chrono::steady_clock::now();
    RunResult r = run(
        "/usr/bin/unshare",
        {"-m", "/bin/sh", "-c", "mount --bind \"$0\" /etc/hosts && exec \"$@\"",
         hosts, CHANNEL_DRIVER_PATH, "3096"},
        options);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(std::vector<std::string>{driver_page(3096, 0)}, printer.finish());
    // The silent address has a timeout of its own, and the next one the
    // rest.
    if (silent) {
      EXPECT_GE(took, std::chrono::milliseconds(500));
    }
    EXPECT_LT(took, std::chrono::seconds(5));
  }
}

TEST(ChannelRunTest, SignalsNeverCutAPage) {
  using P = LoopbackPrinter;
  TempDir dir;
  std::string queue = dir.path() + "/queue.pcl";
  std::mt19937 random(20);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(std::to_string(sig) + " round " + std::to_string(round));
      int after_ms = static_cast<int>(random() % 40) + 1;
      // A batch to a printer that reads slowly, longer than the socket's
      // buffers, so that the signal comes while a page is being handed over.
      P::Options slow;
      slow.bytes = 1000;
      slow.interval_ms = 2;
      LoopbackPrinter printer(P::READ_SLOWLY, slow);
      RunOptions options;
      options.printer = printer.uri().c_str();
      options.signal = sig;
      options.signal_after_ms = after_ms;
      // The signal comes once the job has begun, however slowly the program
      // starts.
      options.signal_from = [&printer] { return printer.bytes_read() > 0; };
      RunResult r = drive(options, 3096, 4000);
      EXPECT_EQ(128 + sig, r.status);
      std::vector<std::string> jobs = printer.finish();
      ASSERT_EQ(1u, jobs.size());
      EXPECT_EQ(0u, jobs[0].size() % 3096) << jobs[0].size();
      whole_pages(jobs[0], 3096, 4000);
      // Pages of 5 MiB to a file, which go out in pieces of 1 MiB, with
      // pauses between them where the signal is likely to come.
      std::remove(queue.c_str());
      options.printer = queue.c_str();
      options.signal_from = [&queue] {
        struct stat st;
        return stat(queue.c_str(), &st) == 0;
      };
      r = drive(options, 5 << 20, 8, "slow");
      EXPECT_EQ(128 + sig, r.status);
      std::string held = read_file(queue);
      EXPECT_EQ(0u, held.size() % (5 << 20)) << held.size();
      whole_pages(held, 5 << 20, 8);
    }
  }
}

TEST(ChannelRunTest, PieceThatTimesOutEndsThePage) {
  // A page of four pieces to a printer that never reads: the first piece
  // fails at the timeout, and no later piece waits for another.
  LoopbackPrinter printer(LoopbackPrinter::NEVER_READ);
  RunOptions options;
  options.printer = printer.uri().c_str();
  options.env = {"PCL_PRINTER_TIMEOUT=1"};
  auto start = std::chrono::steady_clock::now();
  RunResult r = drive(options, 4 << 20);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(
      "channel_driver: printer " + printer.uri() + ": Connection timed out\n",
      r.err);
  EXPECT_LT(took, std::chrono::milliseconds(2500));
  std::vector<std::string> jobs = printer.finish();
  ASSERT_EQ(1u, jobs.size());
  EXPECT_LT(jobs[0].size(), 1u << 20);
}

TEST(SocketUriTest, NamesAndTheirFaults) {
  struct Case {
    const char* uri;
    const char* host;
    const char* port;
    const char* why;
  } cases[] = {
      {"socket://printer.example", "printer.example", "9100", ""},
      {"socket://printer.example:9101", "printer.example", "9101", ""},
      {"socket://10.1.2.3:1", "10.1.2.3", "1", ""},
      {"socket://[::1]:9100", "::1", "9100", ""},
      {"socket://h:65535", "h", "65535", ""},
      {"socket://", "", "", "no host"},
      {"socket://:9100", "", "", "no host"},
      {"socket://h:", "", "", "port '' is not a number"},
      {"socket://h:x1", "", "", "port 'x1' is not a number"},
      {"socket://h:-1", "", "", "port '-1' is not a number"},
      {"socket://h:123456", "", "", "port '123456' is not a number"},
      {"socket://h:0", "", "", "port 0 out of range 1-65535"},
      {"socket://h:65536", "", "", "port 65536 out of range 1-65535"},
      {"socket://h:9100/queue", "", "", "port '9100/queue' is not a number"},
      {"socket://h/queue", "", "", "malformed host 'h/queue'"},
      {"socket://[::1", "", "", "IPv6 address without its closing ']'"},
      {"socket://[::1]9100", "", "", "unexpected text after the host"},
      {"socket://[]:9100", "", "", "no host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    SocketAddress address;
    std::string why;
    bool ok = parse_socket_uri(c.uri, &address, &why);
    EXPECT_EQ(*c.why == '\0', ok);
    EXPECT_EQ(c.why, why);
    if (ok) {
      EXPECT_EQ(c.host, address.host);
      EXPECT_EQ(c.port, address.port);
    }
  }
}

// A port on the loopback where nothing listens.
std::string refusing_uri() {
  LoopbackPrinter gone(LoopbackPrinter::TAKE_JOBS);
  return gone.uri();
}

TEST(SocketPrinterTest, Jobs) {
  using P = LoopbackPrinter;
  struct Case {
    const char* name;
    P::Behaviour behaviour;
    // The printer's options: bytes a read, or before a reset; milliseconds
    // between reads, or between status bytes; its address and its reply.
    size_t bytes;
    int interval_ms;
    const char* address;
    const char* reply;
    size_t size;
    int pages;
    int status;
    const char* why;
  } cases[] = {
      {"takes the job", P::TAKE_JOBS, 0, 0, "", "", 3096, 1, 2, ""},
      {"over IPv6", P::TAKE_JOBS, 0, 0, "::1", "", 3096, 1, 2, ""},
      {"sends status back", P::TAKE_JOBS, 0, 0, "",
       "@PJL USTATUS DEVICE\r\nCODE=10001\r\n", 3096, 1, 2, ""},
      {"several pages in one job", P::TAKE_JOBS, 0, 0, "", "", 3096, 4, 2, ""},
      {"a page of pieces", P::TAKE_JOBS, 0, 0, "", "", 3 << 20, 1, 2, ""},
      // Each stretch is short, though the whole job takes longer than the
      // timeout.
      {"reads slowly", P::READ_SLOWLY, 2000, 20, "", "", 3096, 20, 2, ""},
      {"never closes", P::HOLD_OPEN, 0, 0, "", "", 3096, 3, 255,
       "Connection timed out"},
      // Bytes sent back never keep the job alive.
      {"talks and never closes", P::DRIBBLE, 0, 100, "", "", 3096, 3, 255,
       "Connection timed out"},
      {"resets mid-job", P::RESET, 20000, 0, "", "", 3096, 100, 255,
       "Connection reset by peer"},
      {"never reads", P::NEVER_READ, 0, 0, "", "", 3096, 1000, 255,
       "Connection timed out"},
      {"accepts nothing", P::ACCEPT_NOTHING, 0, 0, "", "", 3096, 3, 255,
       "Connection timed out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    P::Options printer_options;
    if (*c.address != '\0') printer_options.address = c.address;
    printer_options.bytes = c.bytes;
    printer_options.interval_ms = c.interval_ms;
    printer_options.reply = c.reply;
    LoopbackPrinter printer(c.behaviour, printer_options);
    RunOptions options;
    options.printer = printer.uri().c_str();
    options.env = {"PCL_PRINTER_TIMEOUT=0.5"};
    auto start = std::chrono::steady_clock::now();
    RunResult r = drive(options, c.size, c.pages);
    auto took = std::chrono::steady_clock::now() - start;
    std::vector<std::string> jobs = printer.finish();
    EXPECT_EQ(c.status, r.status);
    // A printer that does not answer fails within a few timeouts, and not
    // before the timeout; one that reads slowly outlasts it and succeeds.
    EXPECT_LT(took, std::chrono::seconds(5));
    if (c.behaviour != P::RESET && c.behaviour != P::TAKE_JOBS) {
      EXPECT_GE(took, std::chrono::milliseconds(500));
    }
    if (c.status == 2) {
      EXPECT_EQ("", r.err);
      ASSERT_EQ(1u, jobs.size());
      EXPECT_TRUE(jobs[0] == driver_pages(c.size, c.pages));
      continue;
    }
    std::string line =
        "channel_driver: printer " + printer.uri() + ": " + c.why;
    EXPECT_TRUE(r.err.starts_with(line)) << r.err;
    // The count is the pages the printer holds whole.
    std::string held = jobs.empty() ? "" : jobs[0];
    long count = c.pages > 1 ? told_count(r.err) : 0;
    EXPECT_EQ(whole_pages(held, c.size, c.pages), count) << r.err;
  }
}

TEST(SocketPrinterTest, PrinterThatClosesAtOnceHoldsNothing) {
  LoopbackPrinter printer(LoopbackPrinter::CLOSE_AT_ACCEPT);
  RunOptions options;
  options.printer = printer.uri().c_str();
  options.env = {"PCL_PRINTER_TIMEOUT=0.5"};
  RunResult r = drive(options, 3096, 100);
  EXPECT_EQ(255, r.status);
  // The reason is the reset or the broken pipe, whichever the kernel tells
  // first; the count is the same.
  EXPECT_TRUE(r.err.starts_with("channel_driver: printer " + printer.uri()))
      << r.err;
  EXPECT_TRUE(r.err.ends_with(" after 0 pages\n")) << r.err;
}

TEST(SocketPrinterTest, FaultsFoundBeforeAnythingIsSent) {
  std::string refused = refusing_uri();
  struct Case {
    std::string printer;
    const char* timeout;
    std::string why;
  } cases[] = {
      {refused, "", "Connection refused"},
      {"socket://", "", "no host"},
      {"socket://127.0.0.1:x", "", "port 'x' is not a number"},
      {"socket://127.0.0.1:99999", "", "port 99999 out of range 1-65535"},
      // A name that the resolver refuses without asking any server.
      {"socket://a..b:9100", "", "Name or service not known"},
      {refused, "soon",
       "PCL_PRINTER_TIMEOUT 'soon' is not a decimal number of seconds from "
       "0.001 to 86400"},
      {refused, "0",
       "PCL_PRINTER_TIMEOUT '0' is not a decimal number of seconds from "
       "0.001 to 86400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer + " " + c.timeout);
    RunOptions options;
    options.printer = c.printer.c_str();
    options.env = {std::string("PCL_PRINTER_TIMEOUT=") + c.timeout};
    RunResult r = drive(options, 3096);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ("channel_driver: printer " + c.printer + ": " + c.why + "\n",
              r.err);
  }
}

TEST(SocketPrinterTest, ConcurrentRunsTakeTurnsAtThePrinter) {
  LoopbackPrinter printer(LoopbackPrinter::TAKE_JOBS);
  const int RUNS = 32;
  EXPECT_EQ(std::vector<int>(RUNS, 2),
            testing_support::run_concurrently(CHANNEL_DRIVER_PATH, {"3096"},
                                              printer.uri().c_str(), RUNS));
  EXPECT_EQ(std::vector<std::string>(RUNS, driver_page(3096, 0)),
            printer.jobs());
}

}  // namespace
}  // namespace pcl

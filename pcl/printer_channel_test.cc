#include "pcl/printer_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "testing/run_program.h"

namespace pcl {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

// Sends the channel to `printer` and collects what the channel writes to
// stderr while a test drives it.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_set_program("channel_test");
    std::fflush(stderr);
    saved_stderr_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    int fd = open(err_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }

  void TearDown() override {
    printer_close();
    dup2(saved_stderr_, STDERR_FILENO);
    close(saved_stderr_);
    unsetenv("PCL_PRINTER");
  }

  void use(const std::string& printer) {
    setenv("PCL_PRINTER", printer.c_str(), 1);
  }
  std::string err_path() const { return dir_.path() + "/stderr"; }
  std::string stderr_text() const { return read_file(err_path()); }

  // Writes `total` bytes in commands of 1000 bytes; returns how many of the
  // writes failed.
  int write_stream(int total) {
    std::string command(1000, 'x');
    int failures = 0;
    for (int sent = 0; sent < total; sent += 1000)
      if (printer_write(command) != 1000) ++failures;
    return failures;
  }

  TempDir dir_;
  int saved_stderr_ = -1;
};

TEST_F(ChannelTest, AppendsToAFileAndCreatesIt) {
  std::string path = dir_.path() + "/queue.pcl";
  use(path);
  EXPECT_EQ(3, printer_write("one"));
  EXPECT_EQ(0, printer_close());
  EXPECT_EQ(3, printer_write("two"));
  EXPECT_EQ(0, printer_close());
  EXPECT_EQ("onetwo", read_file(path));
  EXPECT_EQ("", stderr_text());
}

TEST_F(ChannelTest, FullDeviceFailsTheRunWithOneLine) {
  use("/dev/full");
  EXPECT_EQ(-1, printer_write("abc"));
  EXPECT_TRUE(printer_failed());
  // Later writes are still attempted; the failure is reported once.
  EXPECT_EQ(-1, printer_write("def"));
  EXPECT_EQ(-1, printer_close());
  EXPECT_EQ("channel_test: printer /dev/full: No space left on device\n",
            stderr_text());
}

TEST_F(ChannelTest, SpoolerReceivesTheExactBytes) {
  std::string out = dir_.path() + "/spooled";
  use("|cat > " + out);
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  bytes += "\r\n\n\r";
  EXPECT_EQ(static_cast<int>(bytes.size()), printer_write(bytes));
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
  printer_write("x");
  EXPECT_EQ(0, printer_close());
  std::set<int> seen;
  std::istringstream lines(stderr_text());
  for (int fd; lines >> fd;) seen.insert(fd);
  EXPECT_EQ(expected, seen);
}

TEST_F(ChannelTest, SpoolerThatHangsUpEarly) {
  // Far more than a pipe holds, so that writes meet the closed pipe.
  use("|head -c 10 >/dev/null");
  EXPECT_GT(write_stream(4 << 20), 0);
  EXPECT_EQ(-1, printer_close());
  EXPECT_EQ("channel_test: printer |head -c 10 >/dev/null: Broken pipe\n",
            stderr_text());
}

TEST_F(ChannelTest, SpoolerThatFails) {
  struct Case {
    const char* command;
    const char* why;
  } cases[] = {
      {"|cat >/dev/null; exit 3", "spooler exited with status 3"},
      {"|cat >/dev/null; kill -9 $$", "spooler killed by signal 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    use(c.command);
    std::string before = stderr_text();
    EXPECT_EQ(0, write_stream(100000));
    EXPECT_EQ(-1, printer_close());
    EXPECT_EQ(
        before + "channel_test: printer " + c.command + ": " + c.why + "\n",
        stderr_text());
  }
}

TEST_F(ChannelTest, CloseResetsTheRun) {
  use("/dev/full");
  printer_write("abc");
  EXPECT_EQ(-1, printer_close());
  use("/dev/null");
  EXPECT_FALSE(printer_failed());
  EXPECT_EQ(3, printer_write("abc"));
  EXPECT_EQ(0, printer_close());
}

TEST(ChannelDeathTest, UnopenablePrinterEndsTheRun) {
  struct Case {
    const char* printer;
    const char* message;
  } cases[] = {
      {"/no/such/dir/p.pcl",
       "^channel_test: printer /no/such/dir/p.pcl: No such file or "
       "directory\n$"},
      {"/", "^channel_test: printer /: Is a directory\n$"},
  };
  printer_set_program("channel_test");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    setenv("PCL_PRINTER", c.printer, 1);
    EXPECT_EXIT(printer_write("x"), ::testing::ExitedWithCode(255), c.message);
  }
  unsetenv("PCL_PRINTER");
}

}  // namespace
}  // namespace pcl

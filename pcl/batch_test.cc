/*
 * Runs batches inside the test process and checks the lines the handler was given, the bytes a
 * captured printer took, the text on stderr and the status. The fixture puts a destination in
 * memory in the printer's place and hands run_batch a handler that records each line and draws a
 * short page of it. Lists come from a file, a directory or a pipe on standard input. Each run
 * through the fixture starts with fresh records, but stderr text adds up over a whole test, so
 * loops that expect messages compare against what was there before. The printer channel is shared
 * by the process and is put back after each test.
 */
#include "pcl/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pcl/page_layer.h"
#include "pcl/printer_channel.h"
#include "testing/capture_sink.h"
#include "testing/run_program.h"
#include "testing/stderr_capture.h"

namespace pcl {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

const ProgramInfo INFO = {"lists", "USAGE: lists <a>\n", 1, "", "lines\n"};

// Runs batches in this process with a handler that records each line and
// prints a page of it on a captured printer, and collects stderr.
class BatchTest : public testing_support::StderrCapture {
 protected:
  void SetUp() override {
    StderrCapture::SetUp();
    // The channel starts its own messages with this name, as in "lists: printer memory: ...",
    // apart from the name run_batch takes from INFO.
    printer_set_program("lists");
  }

  void TearDown() override {
    // The channel still points at memory_, which dies with the fixture, so it has to let go of it
    // here. The page counting that run_batch switches on is undone as well.
    printer_use(nullptr);
    printer_count_pages(false);
    StderrCapture::TearDown();
  }

  // Writes `input` to a file and runs the batch of it.
  int run_file(const std::string& input) {
    std::string path = dir_.path() + "/list.txt";
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // whole list is on disk before the batch opens it.
    std::ofstream(path, std::ios::binary) << input;
    return run(path.c_str());
  }

  int run(const char* file) {
    lines_.clear();
    // The fault a test has set is carried over the clear, so it can be chosen before the run while
    // the captured bytes start out empty.
    int fail_from = memory_.fail_from;
    memory_.clear();
    memory_.fail_from = fail_from;
    printer_use(&memory_);
    // The memory stands for the printer, closed until the batch opens it.
    printer_close();
    BatchMode mode = {
        [this](std::string_view line, const std::string& where) {
          // Recorded before the verdict, so lines_ also holds a line that is then rejected. Lines
          // that run_batch turns down itself, too long or with a NUL byte, never get here.
          lines_.push_back(where + " " + std::string(line));
          return line != "reject";
        },
        [](std::string_view line) { print_text(line.substr(0, 10)); }, 2, 1};
    return run_batch(INFO, file, mode);
  }

  testing_support::MemoryDestination memory_;
  std::vector<std::string> lines_;
};

TEST_F(BatchTest, Lines) {
  std::string path = dir_.path() + "/list.txt";
  struct Case {
    const char* name;
    // The third line of the CR case is "\r\r" before its LF. One CR is dropped and the other is
    // kept, and since only spaces and tabs count as blank, the line is handed on. The longest line
    // fits with its CR because the reader keeps one byte more than the limit until the CR is
    // dropped.
    std::string input;
    std::vector<std::string> lines;
    int status;
  } cases[] = {
      {"empty input", "", {}, 2},
      {"blank lines only", "\n\r\n \t\n", {}, 2},
      {"no final line end", "a\nb", {path + ":1 a", path + ":2 b"}, 2},
      {"CR before LF dropped, others kept",
       "a\r\nb\rc\r\n\r\r\n",
       {path + ":1 a", path + ":2 b\rc", path + ":3 \r"},
       2},
      {"blank lines still count",
       "\n  \nx\n\ny",
       {path + ":3 x", path + ":5 y"},
       2},
      {"a rejected line",
       "a\nreject\nb\n",
       {path + ":1 a", path + ":2 reject", path + ":3 b"},
       1},
      {"the longest line",
       std::string(BATCH_MAX_LINE, 'x') + "\r\n",
       {path + ":1 " + std::string(BATCH_MAX_LINE, 'x')},
       2},
      {"the longest last line, without its line end",
       "a\n" + std::string(BATCH_MAX_LINE, 'x'),
       {path + ":1 a", path + ":2 " + std::string(BATCH_MAX_LINE, 'x')},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status, run_file(c.input));
    EXPECT_EQ(c.lines, lines_);
    // Even the rejected line leaves stderr empty, since giving the reason is left to the handler
    // and this one gives none.
    EXPECT_EQ("", stderr_text());
  }
}

TEST_F(BatchTest, LinesNoRunCouldTakeAreRejected) {
  std::string path = dir_.path() + "/list.txt";
  std::string too_long(BATCH_MAX_LINE + 1, 'x');
  struct Case {
    const char* name;
    // The length of 6 given with "\nb\0c\nd" keeps the bytes after the NUL, where the string would
    // otherwise end. The run of 1 << 20 bytes is longer than the reader's buffer, so its rest must
    // be skipped over several reads without upsetting the line numbers.
    std::string input;
    std::vector<std::string> lines;
    std::string err;
  } cases[] = {
      {"too long, too, NUL",
       "a\n" + too_long + "\n" + std::string(1 << 20, 'y') +
           std::string("\nb\0c\nd", 6),
       {path + ":1 a", path + ":5 d"},
       "lists: " + path + ":2: line longer than 262144 bytes\n" +
           "lists: " + path + ":3: line longer than 262144 bytes\n" +
           "lists: " + path + ":4: line holds a NUL byte\n"},
      // The last line is held to the limit whether or not it ends.
      {"a last line too long, without its line end",
       "a\n" + too_long,
       {path + ":1 a"},
       "lists: " + path + ":2: line longer than 262144 bytes\n"},
      {"a last line too long but for its CR",
       "a\n" + too_long + "\r",
       {path + ":1 a"},
       "lists: " + path + ":2: line longer than 262144 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = stderr_text();
    EXPECT_EQ(1, run_file(c.input));
    EXPECT_EQ(c.lines, lines_);
    EXPECT_EQ(before + c.err, stderr_text());
  }
  // Only the pages of the lines taken reach the printer.
  EXPECT_EQ(
      "a\x1b"
      "E",
      memory_.captured);
}

TEST_F(BatchTest, ListThatIsThePrintersFileIsRefused) {
  std::string queue = dir_.path() + "/queue.pcl";
  std::ofstream(queue) << "12345\n";
  setenv("PCL_PRINTER", queue.c_str(), 1);
  // The batch's own printer, not the memory, so that the channel compares
  // the list with the file PCL_PRINTER names.
  printer_use(nullptr);
  // With no accept function every line would be taken, so only the check against the printer's
  // file can stop the batch.
  BatchMode mode = {nullptr, [](std::string_view) { page_begin(0); }, 2, 1};
  EXPECT_EQ(1, run_batch(INFO, queue.c_str(), mode));
  int fd = open(queue.c_str(), O_RDONLY);
  // Keeps the real standard input, so that it can be put back after the list has been read through
  // descriptor 0. That run has no file name to go by, so the match must come from the open file
  // itself.
  int saved = dup(STDIN_FILENO);
  dup2(fd, STDIN_FILENO);
  close(fd);
  EXPECT_EQ(1, run_batch(INFO, nullptr, mode));
  dup2(saved, STDIN_FILENO);
  close(saved);
  unsetenv("PCL_PRINTER");
  EXPECT_EQ("lists: " + queue + ": the list is the printer's file\n" +
                "lists: standard input: the list is the printer's file\n",
            stderr_text());
  // The refusal comes before a page is started, so the list is left as it was.
  EXPECT_EQ("12345\n", read_file(queue));
}

TEST_F(BatchTest, StandardInputFromAPipe) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  int saved = dup(STDIN_FILENO);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  // The list is about 200 KB, more than a pipe usually holds, so writing it all before the batch
  // reads would block. It also exceeds the reader's 64 KiB buffer, so some lines are split between
  // two reads.
  std::thread writer([fd = fds[1]] {
    std::string input;
    for (int i = 0; i < 20000; ++i) input += "line " + std::to_string(i) + "\n";
    for (size_t at = 0; at < input.size();) {
      ssize_t n = write(fd, input.data() + at, input.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    // The batch sees the end of its input only once the write end is closed.
    close(fd);
  });
  int status = run(nullptr);
  writer.join();
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(2, status);
  // Stops here on a wrong count, since front and back must not be called on an empty vector.
  ASSERT_EQ(20000u, lines_.size());
  EXPECT_EQ("standard input:1 line 0", lines_.front());
  EXPECT_EQ("standard input:20000 line 19999", lines_.back());
}

TEST_F(BatchTest, InputThatCannotBeRead) {
  struct Case {
    std::string file;
    std::string err;
  } cases[] = {
      {dir_.path() + "/missing.txt",
       "lists: " + dir_.path() + "/missing.txt: No such file or directory\n"},
      {dir_.path(), "lists: " + dir_.path() + ": Is a directory\n"},
      // Control bytes in the name are shown escaped, on one line.
      {dir_.path() + "/two\nlines",
       "lists: " + dir_.path() + "/two\\x0alines: No such file or directory\n"},
  };
  // A missing file fails when it is opened, while a directory opens and fails at the first read.
  // Both end with status 1 and without a page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string before = stderr_text();
    EXPECT_EQ(1, run(c.file.c_str()));
    EXPECT_EQ(before + c.err, stderr_text());
    EXPECT_TRUE(lines_.empty());
    EXPECT_EQ("", memory_.captured);
  }
}

TEST_F(BatchTest, PrinterThatFailsStopsTheBatchAtOnce) {
  memory_.fail_from = 2;
  // The first page is taken whole and the second fails at its end, so lines c and d never reach
  // the handler.
  EXPECT_EQ(255, run_file("a\nb\nc\nd\n"));
  // The memory fails its second hand-over, the page of the second line.
  EXPECT_EQ(2u, lines_.size());
  EXPECT_EQ("lists: printer memory: No space left on device after 1 page\n",
            stderr_text());
  EXPECT_EQ(
      "a\x1b"
      "E",
      memory_.captured);
}

}  // namespace
}  // namespace pcl

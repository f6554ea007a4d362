#include "pcl/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace pcl {
namespace {

const ProgramInfo PLAIN = {"plain", "USAGE: plain <a> <b>\n", 2,
                           "  2    page printed\n"};
const ProgramInfo LISTS = {"lists", "USAGE: lists <a>\n", 1,
                           "  2    page printed\n", "A line holds <a>.\n"};
const ProgramInfo BOUNDED = {"bounded", "USAGE: bounded <a> [<b>]\n",
                             1,         "  0    page printed\n",
                             nullptr,   2};

// The command line a test starts with, kept alive as long as the Start that
// points into it.
struct CommandLine {
  std::vector<std::string> words;
  std::vector<char*> argv;
};

Start start(const ProgramInfo& info, std::vector<std::string> words,
            CommandLine* line) {
  line->words = words;
  line->words.insert(line->words.begin(), info.name);
  for (std::string& w : line->words) line->argv.push_back(w.data());
  line->argv.push_back(nullptr);
  return start_program(static_cast<int>(line->argv.size()) - 1,
                       line->argv.data(), info);
}

Start start(const ProgramInfo& info, std::vector<std::string> words) {
  CommandLine line;
  Start s = start(info, words, &line);
  s.batch_file = nullptr;
  return s;
}

TEST(ProgramTest, StartByFirstArgument) {
  struct Case {
    const ProgramInfo* info;
    std::vector<std::string> words;
    Start::Action action;
    int status;
    std::string text_begins;
    const char* batch_file;
  } cases[] = {
      {&PLAIN, {"a", "b"}, Start::RUN, 0, "", nullptr},
      {&PLAIN, {"a", "b", "c"}, Start::RUN, 0, "", nullptr},
      {&PLAIN, {"a"}, Start::REPLY, 1, "USAGE: plain <a> <b>\n", nullptr},
      {&PLAIN, {}, Start::REPLY, 1, "USAGE: plain <a> <b>\n", nullptr},
      {&PLAIN,
       {"--version"},
       Start::REPLY,
       0,
       "plain " PCL_VERSION "\n",
       nullptr},
      {&PLAIN, {"--help", "x", "y"}, Start::REPLY, 0, "USAGE: plain", nullptr},
      // Options count only as the first argument, and only as spelled.
      {&PLAIN, {"a", "--help"}, Start::RUN, 0, "", nullptr},
      {&PLAIN, {"--HELP", "b"}, Start::RUN, 0, "", nullptr},
      {&PLAIN, {"-h", "b"}, Start::RUN, 0, "", nullptr},
      // A program without lists reads --batch as an ordinary word.
      {&PLAIN, {"--batch", "b"}, Start::RUN, 0, "", nullptr},
      {&LISTS, {"--batch"}, Start::BATCH, 0, "", nullptr},
      {&LISTS, {"--batch", "-"}, Start::BATCH, 0, "", nullptr},
      {&LISTS, {"--batch", "list.txt"}, Start::BATCH, 0, "", "list.txt"},
      // --batch takes one list, and nothing after it.
      {&LISTS,
       {"--batch", "list.txt", "extra"},
       Start::REPLY,
       1,
       "USAGE: lists",
       nullptr},
      {&LISTS, {"*A*", "--batch"}, Start::RUN, 0, "", nullptr},
      {&BOUNDED, {"a", "b"}, Start::RUN, 0, "", nullptr},
      {&BOUNDED, {"a", "b", "c"}, Start::REPLY, 1, "USAGE: bounded", nullptr},
      {&BOUNDED, {}, Start::REPLY, 1, "USAGE: bounded", nullptr},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += w + " ";
    SCOPED_TRACE(std::string(c.info->name) + " " + words);
    CommandLine line;
    Start s = start(*c.info, c.words, &line);
    EXPECT_EQ(c.action, s.action);
    EXPECT_EQ(c.status, s.status);
    EXPECT_TRUE(s.text.starts_with(c.text_begins)) << s.text;
    if (c.batch_file == nullptr) {
      EXPECT_EQ(nullptr, s.batch_file);
    } else {
      EXPECT_STREQ(c.batch_file, s.batch_file);
    }
  }
}

TEST(ProgramTest, HelpTellsTheDestinationsAndTheStatuses) {
  const ProgramInfo DRAWS = {
      "draws", "USAGE: draws\n", 0, "  0  drawn\n", nullptr, -1, false};
  const ProgramInfo OWN = {
      "own", "USAGE: own [-x]\n", 0, "  0  done\n", nullptr, -1, true, true};
  for (const ProgramInfo* info : {&PLAIN, &LISTS, &DRAWS, &OWN}) {
    SCOPED_TRACE(info->name);
    std::string help = start(*info, {"--help"}).text;
    EXPECT_TRUE(help.starts_with(info->usage));
    EXPECT_EQ(info->prints, help.find("PCL_PRINTER") != std::string::npos);
    EXPECT_EQ(info->prints, help.find("socket://") != std::string::npos);
    EXPECT_TRUE(help.ends_with(info->statuses));
    EXPECT_EQ(info == &LISTS, help.find("--batch") != std::string::npos);
    // A program that reads its options anywhere does not say otherwise.
    EXPECT_EQ(info != &OWN,
              help.find("as the first argument only") != std::string::npos);
  }
}

TEST(ProgramDeathTest, StandardOutputThatLosesTheText) {
  struct Case {
    const char* name;
    // Standard output: a file opened for writing, or "closed", or "unwritable"
    // for one whose writes fail at once, before the check.
    const char* output;
    const char* text;
    // The status the run ends with, and the one after the check.
    int run;
    int status;
    const char* err;
  } cases[] = {
      {"full", "/dev/full", "*123455*\n", 2, 255,
       "^plain: standard output: No space left on device\n$"},
      {"nothing written, nothing lost", "/dev/full", "", 2, 2, "^$"},
      {"written whole", "/dev/null", "*123455*\n", 2, 2, "^$"},
      {"closed, nothing written", "closed", "", 2, 2, "^$"},
      {"closed", "closed", "*123455*\n", 2, 255,
       "^plain: standard output: Bad file descriptor\n$"},
      // A write that failed long before leaves no reason of its own.
      {"failed before", "unwritable", "*123455*\n", 2, 255,
       "^plain: standard output: Input/output error\n$"},
      // A run that ended with 255 has said why already.
      {"after a failure that was told", "/dev/full", "*123455*\n", 255, 255,
       "^$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          if (std::strcmp(c.output, "closed") == 0) {
            close(STDOUT_FILENO);
          } else if (std::strcmp(c.output, "unwritable") == 0) {
            if (std::freopen("/dev/null", "r", stdout) == nullptr) std::abort();
            std::fputs(c.text, stdout);
            std::fflush(stdout);
            errno = 0;
          } else if (std::freopen(c.output, "w", stdout) == nullptr) {
            std::abort();
          }
          std::fputs(c.text, stdout);
          std::exit(end_program(PLAIN, c.run));
        },
        ::testing::ExitedWithCode(c.status), c.err);
  }
}

}  // namespace
}  // namespace pcl

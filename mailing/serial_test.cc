// Runs the built mailing with a serial file: how serials are issued, how
// the file is made and refused, and that no serial is ever issued twice,
// neither by concurrent runs nor by runs killed at any moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/capture_sink.h"
#include "testing/run_program.h"

namespace {

using testing_support::read_file;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

const std::string HEADER = "name,address1,city,state,zip\n";

std::string records(int n) {
  std::string csv = HEADER;
  for (int i = 0; i < n; ++i) csv += "Ann Lee,1 Main St,Springfield,IL,62704\n";
  return csv;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class SerialTest : public ::testing::Test {
 protected:
  // Runs mailing with tracking codes of the 6-digit mailer ID 123456 and
  // service type 040, unless `args` gives others.
  RunResult mail(std::vector<std::string> args, const std::string& csv) {
    std::vector<std::string> all = {"--service-type", "040", "--serial-file",
                                    serials_};
    if (args.empty() || args[0] != "--mailer-id")
      all.insert(all.begin(), {"--mailer-id", "123456"});
    all.insert(all.end(), args.begin(), args.end());
    RunOptions options;
    options.printer = printer_.c_str();
    options.input = &csv;
    RunResult r = testing_support::run(MAILING_PATH, all, options);
    r.printer = read_file(printer_);
    unlink(printer_.c_str());
    return r;
  }

  TempDir dir_;
  std::string serials_ = dir_.path() + "/serials";
  std::string printer_ = dir_.path() + "/printer.pcl";
};

// The serials of the tracking codes that standard output shows, each
// line whole.
std::vector<long> logged_serials(const std::string& out) {
  std::vector<long> serials;
  size_t at = 0;
  for (size_t end; (end = out.find('\n', at)) != std::string::npos;
       at = end + 1) {
    std::string line = out.substr(at, end - at);
    size_t tab = 0;
    for (int i = 0; i < 3; ++i) tab = line.find('\t', tab) + 1;
    serials.push_back(std::stol(line.substr(tab + 11, 9)));
  }
  return serials;
}

TEST_F(SerialTest, FirstSerialStartsTheFileAndRunsGoOnFromIt) {
  RunResult r = mail({"--first-serial", "41"}, records(12));
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(r.out.starts_with("2\t1\t1\t00040123456000000041\t62704\n"))
      << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("\n13\t2\t2\t00040123456000000052\t62704\n"));
  EXPECT_EQ("53\n", read_file(serials_));
  r = mail({"--stock", "avery-5161"}, records(2));
  EXPECT_EQ(
      "2\t1\t1\t00040123456000000053\t62704\n"
      "3\t1\t2\t00040123456000000054\t62704\n",
      r.out);
  EXPECT_EQ("55\n", read_file(serials_));
  // A record with its own tracking code takes no serial; a rejected one
  // neither.
  r = mail({},
           "name,address1,city,state,zip,tracking\n"
           "Ann Lee,1 Main St,Springfield,IL,62704,01234567094987654321\n"
           "Ann Lee,1 Main St,Springfield,IL,1234,\n"
           "Ann Lee,1 Main St,Springfield,IL,62704,\n");
  EXPECT_EQ(
      "2\t1\t1\t01234567094987654321\t62704\n"
      "4\t1\t2\t00040123456000000055\t62704\n",
      r.out);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("56\n", read_file(serials_));
}

TEST_F(SerialTest, TheFileMustBeThereUnlessItIsStarted) {
  std::string why = "mailing: serial file " + serials_ + ": ";
  RunResult r = mail({}, records(1));
  EXPECT_EQ(why + "No such file or directory (--first-serial N starts one)\n",
            r.err);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("", r.printer);
  // A mistyped name leaves nothing behind.
  EXPECT_NE(0, access((serials_ + ".lock").c_str(), F_OK));

  write_file(serials_, "7\n");
  r = mail({"--first-serial", "1"}, records(1));
  EXPECT_EQ(why + "exists already; --first-serial starts a new one\n", r.err);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("7\n", read_file(serials_));

  for (const char* text : {"", "x\n", "12 \n", "-4\n", "7\n\n"}) {
    SCOPED_TRACE(text);
    write_file(serials_, text);
    r = mail({}, records(1));
    EXPECT_EQ(why + "does not hold a serial number\n", r.err);
    EXPECT_EQ(255, r.status);
    EXPECT_EQ(text, read_file(serials_));
  }
  // --check tells the same, and makes nothing.
  unlink(serials_.c_str());
  r = mail({"--check", "--first-serial", "1"}, records(1));
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_NE(0, access(serials_.c_str(), F_OK));
  r = mail({"--check"}, records(1));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(why + "No such file or directory (--first-serial N starts one)\n",
            r.err);
}

// A 9-digit mailer ID leaves 6 digits for the serial: 999999 is the last.
// The run fails before the page that would need the next, and says how
// many pages reached the printer.
TEST_F(SerialTest, ThePastLastSerialStopsTheRunBeforeItsPage) {
  write_file(serials_, "999989\n");
  RunResult r = mail({"--mailer-id", "912345678"}, records(12));
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("mailing: serial file " + serials_ +
                ": serial 1000000 is past the last, 999999, of a 9-digit "
                "mailer ID after 1 page\n",
            r.err);
  EXPECT_EQ(10, std::count(r.out.begin(), r.out.end(), '\n'));
  EXPECT_TRUE(r.out.ends_with("\t00040912345678999998\t62704\n")) << r.out;
  EXPECT_EQ("999999\n", read_file(serials_));
  EXPECT_EQ(1, testing_support::count(r.printer,
                                      "\x1b"
                                      "E"));

  r = mail({"--mailer-id", "912345678", "--check"}, records(3));
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("mailing: serial file " + serials_ +
                ": serial 1000000 is past the last, 999999, of a 9-digit "
                "mailer ID\n",
            r.err);
}

TEST_F(SerialTest, ConcurrentRunsTakeTurns) {
  write_file(serials_, "1000\n");
  const int RUNS = 8, RECORDS = 100;
  std::string csv = records(RECORDS);
  std::vector<RunResult> results(RUNS);
  std::vector<std::thread> threads;
  for (int i = 0; i < RUNS; ++i) {
    threads.emplace_back([&, i] {
      RunOptions options;
      // Each run has a printer file of its own.
      std::string printer = printer_ + std::to_string(i);
      options.printer = printer.c_str();
      options.input = &csv;
      results[i] =
          testing_support::run(MAILING_PATH,
                               {"--mailer-id", "123456", "--service-type",
                                "040", "--serial-file", serials_},
                               options);
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<long> issued;
  for (const RunResult& r : results) {
    EXPECT_EQ(0, r.status) << r.err;
    for (long serial : logged_serials(r.out)) issued.insert(serial);
  }
  EXPECT_EQ(static_cast<size_t>(RUNS * RECORDS), issued.size());
  EXPECT_EQ(1000, *issued.begin());
  EXPECT_EQ(1000 + RUNS * RECORDS - 1, *issued.rbegin());
  EXPECT_EQ(std::to_string(1000 + RUNS * RECORDS) + "\n", read_file(serials_));
}

// Runs killed at random moments: the file always holds a serial, and no
// serial that a run logged is ever logged again. So that the moments fall
// all through a run however fast the machine is at the time, each run is
// killed a random moment after its log reaches a random part of what a
// whole run logs, which the first round, left to finish, measures.
TEST_F(SerialTest, KilledRunsNeverIssueASerialTwice) {
  write_file(serials_, "1\n");
  std::string input = dir_.path() + "/list.csv";
  write_file(input, records(400));
  std::string out = dir_.path() + "/out";
  std::string printer_var = "PCL_PRINTER=" + printer_;
  std::string path_var = "PATH=/usr/bin:/bin";
  char* envp[] = {printer_var.data(), path_var.data(), nullptr};
  std::vector<std::string> words = {
      MAILING_PATH,     "--stock", "avery-5161",    "--mailer-id", "123456",
      "--service-type", "040",     "--serial-file", serials_,      input};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::mt19937 random(45);
  std::uniform_int_distribution<int> part(0, 1000), micros(0, 500);
  std::set<long> issued;
  int killed = 0;
  off_t whole_log = 0;
  for (int round = 0; round < 60; ++round) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    ASSERT_EQ(0, posix_spawn(&pid, MAILING_PATH, &actions, nullptr, argv.data(),
                             envp));
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    bool ended = false;
    if (round > 0) {
      off_t target = whole_log * part(random) / 1000;
      struct stat st;
      while (!ended && (stat(out.c_str(), &st) != 0 || st.st_size < target)) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
      std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));
      kill(pid, SIGKILL);
    }
    if (!ended) {
      ASSERT_EQ(pid, waitpid(pid, &status, 0));
    }
    killed += WIFSIGNALED(status);
    if (round == 0) {
      ASSERT_EQ(0, WEXITSTATUS(status));
      whole_log = static_cast<off_t>(read_file(out).size());
    }

    std::string text = read_file(serials_);
    ASSERT_TRUE(!text.empty() && text.back() == '\n' &&
                text.find_first_not_of("0123456789") == text.size() - 1)
        << "round " << round << ": '" << text << "'";
    long next = std::stol(text);
    for (long serial : logged_serials(read_file(out))) {
      EXPECT_TRUE(issued.insert(serial).second) << "serial " << serial;
      EXPECT_LT(serial, next);
    }
  }
  // Most runs die part way, some before they begin and some once done;
  // besides the first run's 400, the killed runs issued serials too.
  EXPECT_GT(killed, 30);
  EXPECT_GT(issued.size(), 800u);
}

}  // namespace

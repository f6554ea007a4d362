// A test fixture that sends this process's stderr to a file for each test,
// so that a test can read what the code under test reported there.
#ifndef TESTING_STDERR_CAPTURE_H_
#define TESTING_STDERR_CAPTURE_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "testing/run_program.h"

namespace testing_support {

class StderrCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stderr);
    saved_stderr_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    int fd = open(err_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }

  void TearDown() override {
    std::fflush(stderr);
    dup2(saved_stderr_, STDERR_FILENO);
    close(saved_stderr_);
  }

  // What was written to stderr since the test began.
  std::string stderr_text() const {
    std::fflush(stderr);
    return read_file(err_path());
  }

  std::string err_path() const { return dir_.path() + "/stderr"; }

  TempDir dir_;

 private:
  int saved_stderr_ = -1;
};

}  // namespace testing_support

#endif  // TESTING_STDERR_CAPTURE_H_

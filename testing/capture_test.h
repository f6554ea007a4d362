// A test fixture that captures the printer bytes of each test in memory.
#ifndef TESTING_CAPTURE_TEST_H_
#define TESTING_CAPTURE_TEST_H_

#include <gtest/gtest.h>

#include <string>

#include "pcl/printer_channel.h"
#include "testing/capture_sink.h"

namespace testing_support {

// A fixture that puts a MemoryDestination in place of the printer for each
// test.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { pcl::printer_use(&memory_); }
  void TearDown() override {
    pcl::printer_close();
    pcl::printer_use(nullptr);
  }

  // Everything drawn so far: the pages handed over and the one still being
  // gathered.
  std::string captured() const {
    return memory_.captured + std::string(pcl::printer_gathered());
  }

  // Starts again with nothing captured and a channel that has not failed.
  void clear() {
    memory_.clear();
    pcl::printer_use(&memory_);
  }

  MemoryDestination memory_;
};

}  // namespace testing_support

#endif  // TESTING_CAPTURE_TEST_H_

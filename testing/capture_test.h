// A test fixture that captures the printer bytes of each test in memory.
#ifndef TESTING_CAPTURE_TEST_H_
#define TESTING_CAPTURE_TEST_H_

#include <gtest/gtest.h>

#include <string>

#include "pcl/printer_channel.h"
#include "testing/capture_sink.h"

namespace testing_support {

// A fixture that puts a CaptureSink in place of the printer for each test.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { pcl::printer_set_sink(&sink_); }
  void TearDown() override {
    pcl::printer_close();
    pcl::printer_set_sink(nullptr);
  }

  const std::string& captured() const { return sink_.captured; }

  CaptureSink sink_;
};

}  // namespace testing_support

#endif  // TESTING_CAPTURE_TEST_H_

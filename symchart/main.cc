// symchart prints a reference chart of the twelve POSTNET symbols. Apart
// from --help and --version it ignores its arguments.
#include <cstdio>

#include "pcl/page_layer.h"
#include "pcl/printer_channel.h"
#include "pcl/program.h"
#include "symchart/chart.h"

namespace {

const pcl::ProgramInfo INFO = {
    "symchart",
    "USAGE: symchart\n",
    0,
    "  0    --help or --version answered\n"
    "  2    page printed\n"
    "  255  the printer could not be opened, a write failed or the spooler\n"
    "       failed\n",
};

}  // namespace

int main(int argc, char** argv) {
  pcl::Start start = pcl::start_program(argc, argv, INFO);
  if (start.action == pcl::Start::REPLY) {
    std::fputs(start.text.c_str(), stdout);
    return pcl::end_program(INFO, start.status);
  }
  if (!pcl::printer_open()) return 255;
  pcl::page_begin(0);
  draw_chart();
  return pcl::end_program(INFO, pcl::finish_page() & 0xff);
}

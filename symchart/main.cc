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

int print_once(int, char**) {
  if (!pcl::printer_open()) return 255;
  pcl::page_begin(0);
  draw_chart();
  return pcl::finish_page() & 0xff;
}

}  // namespace

int main(int argc, char** argv) {
  return pcl::run_program(argc, argv, INFO, print_once);
}

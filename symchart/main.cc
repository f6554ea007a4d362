// symchart prints a reference chart of the twelve POSTNET symbols. Apart
// from --help and --version it ignores its arguments.
#include <cstdio>
#include <string>

#include "pcl/options.h"
#include "pcl/page_layer.h"
#include "pcl/printer_channel.h"
#include "symchart/chart.h"

namespace {

const pcl::ProgramHelp HELP = {
    "symchart",
    "USAGE: symchart\n",
    "  0    --help or --version answered\n"
    "  2    page printed\n"
    "  255  the printer could not be opened, a write failed or the spooler\n"
    "       failed\n",
};

}  // namespace

int main(int argc, char** argv) {
  if (std::string reply = pcl::option_reply(argc, argv, HELP); !reply.empty()) {
    std::fputs(reply.c_str(), stdout);
    return 0;
  }
  pcl::printer_set_program("symchart");
  pcl::page_begin(0);
  draw_chart();
  return pcl::finish_page() & 0xff;
}

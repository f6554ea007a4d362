// VORKEL prints the Code 39 barcode of the text given on its command line.
#include <cstdio>

#include "code39/code39.h"
#include "pcl/page_layer.h"
#include "pcl/printer_channel.h"
#include "pcl/program.h"

namespace {

const pcl::ProgramInfo INFO = {
    "VORKEL",
    "USAGE: VORKEL <code string>\n",
    1,
    "  0    --help or --version answered\n"
    "  1    usage text shown, or a character without a Code 39 pattern\n"
    "  2    page printed\n"
    "  255  the printer could not be opened, a write failed or the spooler\n"
    "       failed, or standard output could not be written\n",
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
  int status;
  if (draw_code39(25, 30, argv[1]) != 0) {
    // The bars already sent stay on the printer and no reset follows them.
    // A printer that failed outranks the rejection.
    std::puts("Non-Vorkel character in string.");
    status = pcl::printer_close() == 0 ? 1 : 255;
  } else {
    status = pcl::finish_page() & 0xff;
  }
  return pcl::end_program(INFO, status);
}

// VORKEL prints the Code 39 barcode of the text given on its command line.
#include <cstdio>
#include <string>

#include "code39/code39.h"
#include "pcl/options.h"
#include "pcl/page_layer.h"
#include "pcl/printer_channel.h"

namespace {

const pcl::ProgramHelp HELP = {
    "VORKEL",
    "USAGE: VORKEL <code string>\n",
    "  0    --help or --version answered\n"
    "  1    usage text shown, or a character without a Code 39 pattern\n"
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
  if (argc < 2) {
    std::fputs(HELP.usage, stdout);
    return 1;
  }
  pcl::printer_set_program("VORKEL");
  pcl::page_begin(0);
  if (draw_code39(25, 30, argv[1]) != 0) {
    // The bars already sent stay on the printer and no reset follows them.
    std::puts("Non-Vorkel character in string.");
    pcl::printer_close();
    return 1;
  }
  return pcl::finish_page() & 0xff;
}

// VORKEL prints the Code 39 barcode of the text given on its command line.
#include <cstdio>

#include "code39/code39.h"
#include "pcl/page_layer.h"
#include "pcl/printer_channel.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::puts("USAGE: VORKEL <code string>");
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
  int status = pcl::page_end();
  if (pcl::printer_close() != 0) status = -1;
  return status & 0xff;
}

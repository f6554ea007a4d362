// symchart prints a reference chart of the twelve POSTNET symbols. It reads
// no arguments.
#include "pcl/page_layer.h"
#include "pcl/printer_channel.h"
#include "symchart/chart.h"

int main() {
  pcl::printer_set_program("symchart");
  pcl::page_begin(0);
  draw_chart();
  int status = pcl::page_end();
  if (pcl::printer_close() != 0) status = -1;
  return status & 0xff;
}

// Reads arbitrary bytes as a mailing list and checks what becomes of it:
// every record that is accepted has an address block of three to five
// lines without a control byte and a routing code of 5, 9 or 11 digits,
// and its block, drawn through the page layer, reads back as those lines
// and nothing else; the reader's records start on lines that only grow.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "mailing/address.h"
#include "mailing/csv_reader.h"
#include "mailing/sheet.h"
#include "mailing/stock.h"
#include "pcl/page_layer.h"
#include "pcl/page_reader.h"
#include "testing/capture_sink.h"
#include "testing/fuzz_check.h"

namespace {

using testing_support::check;

void check_piece(const mailing::MailPiece& piece) {
  check(piece.lines.size() >= 3 && piece.lines.size() <= 5);
  for (const std::string& line : piece.lines) {
    check(!line.empty());
    for (char c : line) check(!pcl::is_control_byte(static_cast<uint8_t>(c)));
  }
  size_t n = piece.routing.size();
  check(n == 5 || n == 9 || n == 11);
  for (char c : piece.routing) check(c >= '0' && c <= '9');

  mailing::PageSetup setup;
  setup.stock = mailing::find_stock("avery-5163");
  std::string stream = testing_support::capture([&] {
    mailing::begin_page(setup);
    mailing::draw_block({29, 346, 440}, piece.lines, "");
    pcl::page_end();
  });
  pcl::ReadResult read = pcl::read_pages(stream);
  check(!read.failed && read.pages.size() == 1);
  const auto& drawings = read.pages[0].drawings;
  check(drawings.size() == piece.lines.size());
  for (size_t i = 0; i < drawings.size(); ++i) {
    const auto* text = std::get_if<pcl::PlacedText>(&drawings[i]);
    check(text != nullptr && text->text == piece.lines[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("list", 0);
  if (fd < 0) return 0;
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  lseek(fd, 0, SEEK_SET);
  mailing::CsvReader reader(fd);
  mailing::CsvRow row;
  mailing::Columns columns;
  bool header = false;
  long last_line = 0;
  for (mailing::CsvReader::Result r;
       (r = reader.next(&row)) != mailing::CsvReader::END;) {
    check(row.line >= 1 && row.line >= last_line);
    last_line = row.line;
    if (r == mailing::CsvReader::FAILED) break;
    if (r != mailing::CsvReader::ROW) continue;
    if (!header) {
      header = true;
      if (!mailing::find_columns(row.fields, &columns).empty()) break;
      continue;
    }
    for (bool upper : {false, true}) {
      mailing::MailPiece piece;
      if (mailing::make_piece(columns, row.fields, upper, &piece).empty())
        check_piece(piece);
    }
  }
  close(fd);
  return 0;
}

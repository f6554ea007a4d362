#include "mailing/csv_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/run_program.h"

namespace mailing {
namespace {

struct Read {
  std::vector<CsvRow> rows;
  std::vector<CsvReader::Result> results;
  std::string why;
};

Read read_all(const std::string& text) {
  testing_support::TempDir dir;
  std::string path = dir.path() + "/list.csv";
  std::ofstream(path, std::ios::binary) << text;
  int fd = open(path.c_str(), O_RDONLY);
  CsvReader reader(fd);
  Read read;
  CsvRow row;
  for (CsvReader::Result r; (r = reader.next(&row)) != CsvReader::END;) {
    read.results.push_back(r);
    read.rows.push_back(row);
    if (r != CsvReader::ROW) read.why = reader.why();
    if (r == CsvReader::FAILED) break;
  }
  close(fd);
  return read;
}

// The reader takes its input 64 KiB at a time; a line end split between
// two reads, or a field longer than one, is still one.
TEST(CsvReaderTest, ReadsAcrossItsBuffer) {
  std::string pad(65536 - 4, 'x');
  Read read = read_all("a,\"" + pad + "\r\nb\",c\r\nd,e\r\n");
  ASSERT_EQ(2u, read.rows.size());
  EXPECT_EQ(1, read.rows[0].line);
  EXPECT_EQ(pad + "\r\nb", read.rows[0].fields[1]);
  EXPECT_EQ(3, read.rows[1].line);
  // The CR of a CRLF ends the last byte of the first read.
  read = read_all("a," + std::string(65536 - 3, 'x') + "\r\nb\r\nc\n");
  ASSERT_EQ(3u, read.rows.size());
  EXPECT_EQ(2, read.rows[1].line);
  EXPECT_EQ(3, read.rows[2].line);
}

TEST(CsvReaderTest, RecordTooLongEndsTheReading) {
  Read read =
      read_all("a,b\n\"" + std::string(CSV_MAX_RECORD, 'x') + "\"\nc,d\n");
  ASSERT_EQ(2u, read.results.size());
  EXPECT_EQ(CsvReader::FAILED, read.results[1]);
  EXPECT_EQ(2, read.rows[1].line);
  EXPECT_EQ("record longer than 4194304 bytes", read.why);
}

}  // namespace
}  // namespace mailing

// Runs the built mailing as a process and checks its standard output, its
// messages, the printer bytes and its status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/capture_sink.h"
#include "testing/cups_server.h"
#include "testing/imb_examples.h"
#include "testing/options_check.h"
#include "testing/run_program.h"

namespace {

using testing_support::read_file;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

using testing_support::IMB_EXAMPLES;

// The published examples of one tracking code with the routing codes
// 01234, 012345678 and 01234567891.
const std::string TRACKING = IMB_EXAMPLES[1].tracking;
const std::string BARS_5 = IMB_EXAMPLES[1].bars;
const std::string BARS_9 = IMB_EXAMPLES[2].bars;
const std::string BARS_11 = IMB_EXAMPLES[3].bars;

const std::string HEADER =
    "name,company,address1,address2,city,state,zip,zip4,delivery_point,"
    "tracking\n";

// The start of every label sheet: portrait, the top margin at zero,
// perforation skip off, Latin 1 and 12-point Courier.
const std::string SHEET_BEGIN =
    "\x1b&l0O\x1b&l0E\x1b&l0L\x1b(0N\x1b(s0p10h12v0s0b4099T";
const std::string PAGE_END =
    "\x1b"
    "E";

struct Mailed : RunResult {
  // Whether the run opened the printer at all.
  bool opened = false;
};

// Runs mailing with `csv` on its standard input and a printer file of its
// own.
Mailed mail(const std::vector<std::string>& args, const std::string& csv) {
  TempDir dir;
  std::string printer = dir.path() + "/printer.pcl";
  RunOptions options;
  options.printer = printer.c_str();
  options.input = &csv;
  Mailed result;
  static_cast<RunResult&>(result) =
      testing_support::run(MAILING_PATH, args, options);
  result.opened = access(printer.c_str(), F_OK) == 0;
  result.printer = read_file(printer);
  return result;
}

// The barcode `bars` drawn from (x, y), the top of its tallest bars: 6 dots
// wide, 14 apart, full bars 44 high, ascenders and descenders 29, trackers
// 14 in the band 15 dots down.
std::string bars_at(int x, int y, const std::string& bars) {
  std::string out;
  for (size_t i = 0; i < bars.size(); ++i) {
    char b = bars[i];
    bool up = b == 'F' || b == 'A', down = b == 'F' || b == 'D';
    out += "\x1b*p" + std::to_string(x + 14 * static_cast<int>(i)) + "x" +
           std::to_string(up ? y : y + 15) + "Y\x1b*c6a" +
           std::to_string(14 + (up ? 15 : 0) + (down ? 15 : 0)) + "b0P";
  }
  return out;
}

std::string text_at(int x, int y, const std::string& text) {
  return "\x1b*p" + std::to_string(x) + "x" + std::to_string(y) + "Y" + text;
}

std::string lines_at(int x, int y, const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += text_at(x, y, line);
    y += 50;
  }
  return out;
}

TEST(MailingTest, HelpAndVersion) {
  testing_support::expect_usage_help_and_version(
      MAILING_PATH, "mailing", "USAGE: mailing [OPTIONS] [FILE]", {});
  RunResult help = testing_support::run(MAILING_PATH, {"--upper", "--help"},
                                        testing_support::NOT_PRINTING);
  EXPECT_EQ(0, help.status);
  EXPECT_TRUE(help.out.starts_with("USAGE: mailing [OPTIONS] [FILE]\n"));
}

// Three records on avery-5163: a block of five lines with an accented
// capital and a delivery point, one of three with a quoted comma, one
// routed to the ZIP alone. A 4 x 2 in label's block is centred between its
// edges at 150 and 750 dots: bars 44 high, 9 dots to the highest ink of the
// first line, 41 above its baseline, lines 50 apart and 13 dots of ink
// below the last baseline make 307 dots for five lines and 207 for three.
TEST(MailingTest, ThreeRecordsByteForByte) {
  std::string csv = HEADER +
                    "\xc3\x89mile Zola,Les \xc3\x89"
                    "ditions,1 Main St,Apt 4,Springfield,"
                    "IL,01234,5678,91," +
                    TRACKING +
                    "\n"
                    "\"Smith, Jane\",,500 Elm Ave,,Chicago,IL,01234-5678,,," +
                    TRACKING +
                    "\n"
                    "Bob Roe,,12 Oak Rd,,Dallas,TX,01234,,," +
                    TRACKING + "\n";
  Mailed r = mail({}, csv);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("2\t1\t1\t" + TRACKING + "\t01234567891\n" + "3\t1\t2\t" +
                TRACKING + "\t012345678\n" + "4\t1\t3\t" + TRACKING +
                "\t01234\n",
            r.out);
  std::string expected =
      SHEET_BEGIN +
      // Label 1, 0.15625 in from the paper's edge: 46.875 dots, and the
      // block 56.25 dots inside it, at 104 on the paper, 29 on the page.
      bars_at(29, 296, BARS_11) +
      lines_at(29, 390,
               {"\xc9mile Zola",
                "Les \xc9"
                "ditions",
                "Apt 4", "1 Main St", "Springfield IL 01234-5678"}) +
      // Label 2, 4.1875 in across.
      bars_at(1285, 346, BARS_9) +
      lines_at(1285, 440,
               {"Smith, Jane", "500 Elm Ave", "Chicago IL 01234-5678"}) +
      // Label 3, 2 in down.
      bars_at(29, 946, BARS_5) +
      lines_at(29, 1040, {"Bob Roe", "12 Oak Rd", "Dallas TX 01234"}) +
      PAGE_END;
  EXPECT_EQ(expected, r.printer);
}

// A record that prints, and the line standard output gives it.
std::string good(const std::string& name) {
  return name + ",,1 Main St,,Springfield,IL,62704,,," + TRACKING;
}
std::string logged(int line, int label) {
  return std::to_string(line) + "\t1\t" + std::to_string(label) + "\t" +
         TRACKING + "\t62704\n";
}

// The hard cases of CSV as mailing lists bring them. No byte of a field
// that is rejected reaches the printer.
TEST(MailingTest, CsvHardCases) {
  const std::string T = TRACKING;
  const std::string MEGABYTE(1000000, 'x');
  struct Case {
    const char* name;
    std::string csv;
    std::string out;
    std::string err;
    int status;
    // Text that must reach the printer, and text that must not.
    std::string printed;
    std::string absent;
  } cases[] = {
      {"quoted commas and quotes",
       HEADER +
           "\"Lee, Ann\",\"ACME \"\"Widgets\"\"\",1 Main St,,Springfield,"
           "IL,62704,,," +
           T + "\n",
       logged(2, 1), "", 0, "ACME \"Widgets\"", ""},
      {"a line break in a column that is not printed",
       "name,address1,city,state,zip,tracking,notes\n"
       "Ann Lee,1 Main St,Springfield,IL,62704," +
           T +
           ",\"call\nfirst\"\n"
           "Bo Li,1 Main St,Springfield,IL,62704," +
           T + ",\n",
       logged(2, 1) + logged(4, 2), "", 0, "Bo Li", "call"},
      {"a line break in the name",
       HEADER + "\"Quux\nLee\",,1 Main St,,Springfield,IL,62704,,," + T + "\n" +
           good("Bo Li") + "\n",
       logged(4, 1),
       "mailing: standard input:2: name holds a control character (\\x0a)\n", 1,
       "Bo Li", "Quux"},
      {"ESC in the company",
       HEADER + "Ann Lee,\"Quux\x1b(s3B\",1 Main St,,Springfield,IL,62704,,," +
           T + "\n" + good("Bo Li") + "\n",
       logged(3, 1),
       "mailing: standard input:2: company holds a control character "
       "(\\x1b)\n",
       1, "Bo Li", "Quux"},
      {"ESC in a column that is not printed",
       "name,address1,city,state,zip,tracking,notes\n"
       "Ann Lee,1 Main St,Springfield,IL,62704," +
           T +
           ",Quux\x1b"
           "E\n",
       logged(2, 1), "", 0, "Ann Lee", "Quux"},
      {"CRLF",
       "name,address1,city,state,zip,tracking\r\n"
       "Ann Lee,1 Main St,Springfield,IL,62704," +
           T +
           "\r\n\r\n"
           "Bo Li,1 Main St,Springfield,IL,62704," +
           T + "\r\n",
       logged(2, 1) + logged(4, 2), "", 0, "Bo Li", "\r"},
      {"CR alone",
       "name,address1,city,state,zip,tracking\r"
       "Ann Lee,1 Main St,Springfield,IL,62704," +
           T +
           "\r"
           "Bo Li,1 Main St,Springfield,IL,62704," +
           T,
       logged(2, 1) + logged(3, 2), "", 0, "Bo Li", "\r"},
      {"a byte order mark, blank lines and lines of spaces",
       "\xef\xbb\xbf" + HEADER + "\n" + good("Ann Lee") + "\n  \t \n\n" +
           good("Bo Li") + "\n\n",
       logged(3, 1) + logged(6, 2), "", 0, "Bo Li", "\xef"},
      {"names in any case, spaces and aliases",
       " Name ,STREET,City,State,Zip,Plus4,DPBC,Tracking,Name\n"
       "Ann Lee,1 Main St,Springfield,IL,62704,1234,05," +
           T + ",Quux\n",
       "2\t1\t1\t" + T + "\t62704123405\n", "", 0, "Springfield IL 62704-1234",
       "Quux"},
      {"a missing column",
       "name,address1,city,state,tracking\n" + good("Ann Lee") + "\n", "",
       "mailing: standard input:1: the header has no column named zip\n", 1, "",
       ""},
      {"a short row", HEADER + "Quux Lee,,1 Main St\n" + good("Bo Li") + "\n",
       logged(3, 1), "mailing: standard input:2: city is empty\n", 1, "Bo Li",
       "Quux"},
      {"a header alone", HEADER, "", "", 0, "", ""},
      {"an empty input", "", "", "mailing: standard input: no header row\n", 1,
       "", ""},
      {"a megabyte in a column that is not printed",
       "name,address1,city,state,zip,tracking,notes\n"
       "Ann Lee,1 Main St,Springfield,IL,62704," +
           T + "," + MEGABYTE + "\n",
       logged(2, 1), "", 0, "Ann Lee", "xxxx"},
      {"a megabyte in the name",
       HEADER + good(MEGABYTE) + "\n" + good("Bo Li") + "\n", logged(3, 1),
       "mailing: standard input:2: line 1 has 1000000 characters, and a "
       "label of avery-5163 takes 36\n",
       1, "Bo Li", "xxxx"},
      {"a misplaced quote",
       HEADER + good("Quux \"the\" Lee") + "\n" + good("Bo Li") + "\n",
       logged(3, 1),
       "mailing: standard input:2: misplaced quote on line 2: a quoted field "
       "is quoted whole, its own quotes doubled\n",
       1, "Bo Li", "Quux"},
      {"a quote left open",
       HEADER + good("Bo Li") + "\n\"Quux Lee,,1 Main St\n\n2,3\n",
       logged(2, 1),
       "mailing: standard input:3: a quoted field is not closed by the end "
       "of the input\n",
       1, "Bo Li", "Quux"},
      {"Latin 1 rather than UTF-8", HEADER + good("Quux Jos\xe9") + "\n", "",
       "mailing: standard input:2: name holds byte \\xe9, which is not UTF-8 "
       "(save the list as UTF-8)\n",
       1, "", ""},
      {"a character outside Latin 1",
       HEADER +
           "Ann Lee,,1 Main St,,\xc5\x81\xc3\xb3"
           "d\xc5\xba,IL,62704,,," +
           T + "\n",
       "",
       "mailing: standard input:2: city holds U+0141, which is not in Latin "
       "1\n",
       1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mailed r = mail({}, c.csv);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(c.status, r.status);
    // A run that prints nothing never opens the printer.
    EXPECT_EQ(!c.out.empty(), r.opened);
    if (!c.printed.empty()) {
      EXPECT_NE(std::string::npos, r.printer.find(c.printed));
    }
    if (!c.absent.empty()) {
      EXPECT_EQ(std::string::npos, r.printer.find(c.absent));
    }
  }
}

std::string record(const std::string& zip, const std::string& zip4,
                   const std::string& point, const std::string& tracking,
                   const std::string& address = "1 Main St",
                   const std::string& name = "Ann Lee") {
  return name + ",," + address + ",,Springfield,IL," + zip + "," + zip4 + "," +
         point + "," + tracking + "\n";
}

// Each record that cannot be printed is one line on stderr and takes no
// label; the good ones print in order around them.
TEST(MailingTest, BadRecordsAmongGood) {
  const std::string T = TRACKING;
  const std::string where = "mailing: standard input:";
  const std::string dropped =
      ": a spreadsheet may have dropped a leading zero\n";
  std::string csv =
      HEADER + record("62704", "", "", T) + record("1234", "", "", T) +
      record("62704", "", "", T) + record("12345678", "", "", T) +
      record("62704", "123", "", T) + record("62704", "1234", "5", T) +
      record("62704", "", "05", T) + record("62704-1234", "5678", "", T) +
      record("6270A", "", "", T) + record("627041", "", "", T) +
      record("62704", "", "", T.substr(1)) +
      record("62704", "", "", "07234567094987654321") +
      record("62704", "", "", "") +
      record("62704", "", "", T, "1 Main St", "") + record("62704", "", "", T) +
      record("62704", "", "", T, std::string(37, 'A')) +
      record("62704", "", "", T);
  Mailed r = mail({}, csv);
  EXPECT_EQ(logged(2, 1) + logged(4, 2) + logged(16, 3) + logged(18, 4), r.out);
  EXPECT_EQ(where + "3: zip 1234 has 4 digits" + dropped + where +
                "5: zip 12345678 has 8 digits" + dropped + where +
                "6: zip4 123 has 3 digits" + dropped + where +
                "7: delivery point 5 has 1 digit" + dropped + where +
                "8: delivery point 05 without a ZIP+4\n" + where +
                "9: zip 62704-1234 and zip4 5678 disagree\n" + where +
                "10: zip 6270A is not a ZIP\n" + where +
                "11: zip 627041 is not 5 or 9 digits\n" + where +
                "12: tracking code: 19 digits, need 20\n" + where +
                "13: tracking code: second digit 7, must be 0-4\n" + where +
                "14: no tracking code: its tracking field is empty, and no "
                "--mailer-id makes one\n" +
                where + "15: name is empty\n" + where +
                "17: line 2 has 37 characters, and a label of avery-5163 "
                "takes 36\n",
            r.err);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(1, testing_support::count(r.printer, PAGE_END));
}

TEST(MailingTest, TooManyLinesForTheLabel) {
  std::string csv = HEADER +
                    "Ann Lee,ACME,1 Main St,Suite 5,Springfield,IL,62704,,," +
                    TRACKING + "\n" + record("62704", "", "", TRACKING);
  Mailed r = mail({"--stock", "avery-5161"}, csv);
  EXPECT_EQ(logged(3, 1), r.out);
  EXPECT_EQ(
      "mailing: standard input:2: 5 lines, and a label of avery-5161 holds 4 "
      "with the barcode\n",
      r.err);
  EXPECT_EQ(1, r.status);
  // Without the barcode the five lines fit.
  r = mail({"--stock", "avery-5161", "--barcode", "none"}, csv);
  EXPECT_EQ("2\t1\t1\t\t62704\n3\t1\t2\t\t62704\n", r.out);
  EXPECT_EQ(0, r.status);
}

// avery-5161 has 20 labels, 2 across: label 8 is row 4, right, whose block
// starts 1285 dots across; its top edge is 3.5 in down, and three lines
// with the barcode, 207 dots, are centred between 1050 and 1350 dots. The
// next sheet starts at label 1, 29 dots across, between 150 and 450.
TEST(MailingTest, StartOnAPartlyUsedSheet) {
  std::string csv = HEADER;
  for (int i = 0; i < 14; ++i) csv += record("01234", "5678", "", TRACKING);
  Mailed r = mail({"--start", "8", "--stock", "avery-5161"}, csv);
  ASSERT_EQ(0, r.status) << r.err;
  std::string out;
  for (int i = 0; i < 14; ++i)
    out += std::to_string(i + 2) + (i < 13 ? "\t1\t" : "\t2\t") +
           std::to_string(i < 13 ? i + 8 : 1) + "\t" + TRACKING +
           "\t012345678\n";
  EXPECT_EQ(out, r.out);
  size_t second = r.printer.find(PAGE_END) + PAGE_END.size();
  ASSERT_EQ(2, testing_support::count(r.printer, PAGE_END));
  // The first bar is an ascender, drawn from the top of the bars.
  EXPECT_TRUE(r.printer.starts_with(SHEET_BEGIN + bars_at(1285, 1096, BARS_9) +
                                    text_at(1285, 1190, "Ann Lee")));
  EXPECT_EQ(second, r.printer.find(SHEET_BEGIN + bars_at(29, 196, BARS_9) +
                                       text_at(29, 290, "Ann Lee"),
                                   second));
}

TEST(MailingTest, RecordsFromTo) {
  std::string csv = HEADER + record("62704", "", "", TRACKING) +
                    record("1234", "", "", TRACKING) +
                    record("62704", "", "", TRACKING, "2 Main St") +
                    record("62704", "", "", TRACKING, "3 Main St") +
                    record("1234", "", "", TRACKING);
  // Lines 4 and 5 print, on the first labels; the bad records outside the
  // range are not read.
  Mailed r = mail({"--records", "4-5"}, csv);
  EXPECT_EQ(logged(4, 1) + logged(5, 2), r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.printer.find("2 Main St"));
  EXPECT_EQ(std::string::npos, r.printer.find("1 Main St"));
  r = mail({"--records", "5"}, csv);
  EXPECT_EQ(logged(5, 1), r.out);
  r = mail({"--records", "5-"}, csv);
  EXPECT_EQ(logged(5, 1), r.out);
  EXPECT_EQ(1, r.status);
}

TEST(MailingTest, CheckPrintsNothing) {
  std::string csv = HEADER;
  for (int i = 0; i < 11; ++i) csv += record("62704", "", "", TRACKING);
  Mailed r = mail({"--check"}, csv);
  EXPECT_EQ("standard input: 11 records to print on 2 pages, 0 rejected\n",
            r.out);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  EXPECT_FALSE(r.opened);
  r = mail({"--check", "--stock", "avery-5161"},
           csv + record("1234", "", "", TRACKING));
  EXPECT_EQ("standard input: 11 records to print on 1 page, 1 rejected\n",
            r.out);
  EXPECT_EQ(
      "mailing: standard input:13: zip 1234 has 4 digits: a spreadsheet may "
      "have dropped a leading zero\n",
      r.err);
  EXPECT_EQ(1, r.status);
  EXPECT_FALSE(r.opened);
}

TEST(MailingTest, UpperPrintsMailCapitals) {
  Mailed r =
      mail({"--upper"}, HEADER +
                            "\"Jos\xc3\xa9 N\xc3\xba\xc3\xb1"
                            "ez, Jr.\",,"
                            "12\xc2\xbd Elm St.,Apt. #4,St. Paul,mn,55101,,," +
                            TRACKING + "\n");
  ASSERT_EQ(0, r.status) << r.err;
  for (const char* line : {"JOS\xc9 N\xda\xd1"
                           "EZ JR",
                           "APT 4", "12 1/2 ELM ST", "ST PAUL MN 55101"})
    EXPECT_NE(std::string::npos, r.printer.find(std::string("Y") + line))
        << line;
}

// A stock whose labels cannot carry the barcode is refused before anything
// is read; without the barcode it prints.
TEST(MailingTest, LabelsTooNarrowForTheBarcode) {
  std::string csv = HEADER + record("62704", "", "", TRACKING);
  Mailed r = mail({"--stock", "avery-5160"}, csv);
  EXPECT_EQ(
      "mailing: avery-5160: labels 2.625 in wide; the barcode with its clear "
      "zones needs labels 3.385 in wide: use --barcode none, or a 4 in label "
      "such as avery-5161\n",
      r.err);
  EXPECT_EQ(1, r.status);
  EXPECT_FALSE(r.opened);
  r = mail({"--stock", "avery-8160", "--barcode", "none"}, csv);
  EXPECT_EQ("2\t1\t1\t\t62704\n", r.out);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0, testing_support::count(r.printer, "\x1b*c6a"));
}

// The offset goes to the printer as its offset registration, in
// decipoints, rounded: 0.03 in is 21.6, -1 mm is -28.3 and 2 pt is 20.
TEST(MailingTest, OffsetIsTheRegistration) {
  std::string csv = HEADER + record("62704", "", "", TRACKING);
  std::string plain = mail({}, csv).printer;
  const std::string AFTER = "\x1b&l0L";
  struct Case {
    const char* offset;
    std::string commands;
  } cases[] = {
      {"0.03in,-1mm", "\x1b&l22U\x1b&l-28Z"},
      {"2pt,0", "\x1b&l20U\x1b&l0Z"},
      {"-.1,1in", "\x1b&l-72U\x1b&l720Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Mailed r = mail({"--offset", c.offset}, csv);
    ASSERT_EQ(0, r.status) << r.err;
    std::string expected = plain;
    expected.insert(expected.find(AFTER) + AFTER.size(), c.commands);
    EXPECT_EQ(expected, r.printer);
  }
}

TEST(MailingTest, WrongCommandLines) {
  const std::string USAGE_LINE = "USAGE: mailing [OPTIONS] [FILE]\n";
  struct Case {
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--stock"}, "--stock needs a value"},
      {{"--stock", "avery-9999"},
       "--stock 'avery-9999': no such stock (mailing --list-stocks shows "
       "them)"},
      {{"--start", "11"}, "--start 11: avery-5163 has 10 labels a page"},
      {{"--start", "0"}, "--start '0': a label number from 1"},
      {{"--start", "2", "--stock", "envelope-10"},
       "--start 2: envelope-10 has 1 label a page"},
      {{"--barcode", "code39"}, "--barcode 'code39': imb or none"},
      {{"--offset", "0.1"},
       "--offset '0.1': X,Y in inches or with a unit (0.03in, -1mm, 2pt), "
       "each within an inch"},
      {{"--offset", "2in,0"},
       "--offset '2in,0': X,Y in inches or with a unit (0.03in, -1mm, 2pt), "
       "each within an inch"},
      {{"--records", "5-3"},
       "--records '5-3': FROM-TO, the lines on which the records start, FROM "
       "up to TO"},
      {{"--mailer-id", "12345"},
       "--mailer-id '12345': 6 digits, the first 0-8, or 9 digits, the first "
       "9"},
      {{"--mailer-id", "912345"},
       "--mailer-id '912345': 6 digits, the first 0-8, or 9 digits, the "
       "first 9"},
      {{"--service-type", "40"}, "--service-type '40': 3 digits"},
      {{"--barcode-id", "05"}, "--barcode-id '05': 2 digits, the second 0-4"},
      {{"--mailer-id", "123456", "--serial-file", "s"},
       "tracking codes are made of --mailer-id, --service-type and "
       "--serial-file together"},
      {{"--mailer-id", "923456789", "--service-type", "040", "--serial-file",
        "s", "--first-serial", "1000000"},
       "--first-serial 1000000: a 9-digit mailer ID takes serials of 6 "
       "digits"},
      {{"--barcode", "none", "--serial-file", "s"},
       "--barcode none makes no tracking codes; leave out --mailer-id, "
       "--service-type, --serial-file and --first-serial"},
      {{"--feed", "manual"}, "--feed manual is for envelopes"},
      {{"--return-address", "r"}, "--return-address is for envelopes"},
      {{"a.csv", "b.csv"}, "more than one mailing list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Mailed r = mail(c.args, HEADER + record("62704", "", "", TRACKING));
    EXPECT_EQ("mailing: " + c.why + "\n" + USAGE_LINE, r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(1, r.status);
    EXPECT_FALSE(r.opened);
  }
}

// A failed printer or standard output stops the run and says after how
// many pages; a page's lines are on standard output before the page goes
// to the printer, and a page whose lines could not be written is not
// printed.
TEST(MailingTest, PrinterAndOutputFaults) {
  std::string csv = HEADER;
  for (int i = 0; i < 12; ++i) csv += record("62704", "", "", TRACKING);
  std::string first_page;
  for (int i = 0; i < 10; ++i) first_page += logged(i + 2, i + 1);

  RunOptions options;
  options.input = &csv;
  options.printer = "/dev/full";
  RunResult r = testing_support::run(MAILING_PATH, {}, options);
  EXPECT_EQ(first_page, r.out);
  EXPECT_EQ(
      "mailing: printer /dev/full: No space left on device after 0 pages\n",
      r.err);
  EXPECT_EQ(255, r.status);

  options.printer = "|cat >/dev/null; exit 3";
  r = testing_support::run(MAILING_PATH, {}, options);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ(
      "mailing: printer |cat >/dev/null; exit 3: spooler exited with status 3; "
      "it had read 2 pages\n",
      r.err);

  TempDir dir;
  std::string printer = dir.path() + "/printer.pcl";
  options.printer = printer.c_str();
  options.output = "/dev/full";
  r = testing_support::run(MAILING_PATH, {}, options);
  EXPECT_EQ("mailing: standard output: No space left on device after 0 pages\n",
            r.err);
  EXPECT_EQ(255, r.status);
  EXPECT_EQ("", read_file(printer));
}

// A mailing of two sheets through a CUPS raw queue arrives as one job,
// the bytes of the same mailing printed to a file.
TEST(MailingTest, CupsRawQueueGetsTheSheets) {
  TempDir dir;
  std::string list = dir.path() + "/list.csv";
  std::string csv = HEADER;
  for (int i = 0; i < 12; ++i) csv += record("62704", "", "", TRACKING);
  std::ofstream(list) << csv;
  testing_support::expect_printed_through_cups(MAILING_PATH, {list});
}

// A list that is the printer's queue file would grow as it is read.
TEST(MailingTest, TheListIsNotThePrintersFile) {
  TempDir dir;
  std::string list = dir.path() + "/list.csv";
  std::string csv = HEADER + record("62704", "", "", TRACKING);
  std::ofstream(list) << csv;
  RunResult r = testing_support::run(MAILING_PATH, {list}, list.c_str());
  EXPECT_EQ("mailing: " + list + ": the list is the printer's file\n", r.err);
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(csv, read_file(list));
}

TEST(MailingTest, ListStocks) {
  RunResult r = testing_support::run(MAILING_PATH, {"--list-stocks"},
                                     testing_support::NOT_PRINTING);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(8, testing_support::count(r.out, "\n"));
  EXPECT_TRUE(
      r.out.starts_with("avery-5160        address labels, 2.625 x 1 "
                        "in, 3 x 10 a sheet; too narrow for the "
                        "barcode, 5 lines without, 22 characters a "
                        "line; also avery-5960 avery-8160 "
                        "avery-8460\n"))
      << r.out;
  EXPECT_NE(std::string::npos,
            r.out.find("\nenvelope-10       No. 10 envelope, 9.5 x 4.125 in; "
                       "5 lines with the barcode, 5 without, 49 characters "
                       "a line\n"))
      << r.out;
}

// One No. 10 envelope with a return address: landscape after the page
// size, the manual feed when asked for. The return address starts a
// quarter inch, 75 dots, from the envelope's left edge, which lies 60 dots
// left of the logical page, and its highest ink a quarter inch from the
// top. The block starts at the address column, 4 in from the left edge,
// and is centred in the read area, 412.5 to 1050 dots down: five lines
// with the barcode are 307 dots.
TEST(MailingTest, EnvelopeByteForByte) {
  TempDir dir;
  std::string from = dir.path() + "/from.txt";
  std::ofstream(from) << "Quill & Sons\r\n100 Industrial Pkwy\n"
                         "Des Moines IA 50309\n\n";
  std::string csv = HEADER +
                    "\xc3\x89mile Zola,Les \xc3\x89"
                    "ditions,1 Main St,Apt 4,Springfield,"
                    "IL,01234,5678,91," +
                    TRACKING + "\n";
  std::string body =
      "\x1b&l0E\x1b&l0L\x1b(0N\x1b(s0p10h12v0s0b4099T" +
      lines_at(15, 116,
               {"Quill & Sons", "100 Industrial Pkwy", "Des Moines IA 50309"}) +
      bars_at(1140, 577, BARS_11) +
      lines_at(1140, 671,
               {"\xc9mile Zola",
                "Les \xc9"
                "ditions",
                "Apt 4", "1 Main St", "Springfield IL 01234-5678"}) +
      PAGE_END;
  Mailed r = mail({"--stock", "envelope-10", "--return-address", from}, csv);
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("2\t1\t1\t" + TRACKING + "\t01234567891\n", r.out);
  EXPECT_EQ("\x1b&l81A\x1b&l1O" + body, r.printer);
  r = mail(
      {"--stock", "envelope-10", "--return-address", from, "--feed", "manual"},
      csv);
  EXPECT_EQ("\x1b&l81A\x1b&l1O\x1b&l3H" + body, r.printer);
}

// A return address that cannot be printed stops the run before the list is
// read.
TEST(MailingTest, ReturnAddressFaults) {
  TempDir dir;
  std::string from = dir.path() + "/from.txt";
  struct Case {
    std::string text;
    std::string why;
  } cases[] = {
      {"1\n2\n3\n4\n5\n6\n", ": 6 lines, and a return address takes 5"},
      {"Quill\x1b(s3B\n", ":1: the line holds a control character (\\x1b)"},
      {"Quill\n\tSons\n", ":2: the line holds a control character (\\x09)"},
      {std::string(38, 'W') + "\n",
       ":1: 38 characters, and a return address line on envelope-10 takes "
       "37"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::ofstream(from, std::ios::binary) << c.text;
    Mailed r = mail({"--stock", "envelope-10", "--return-address", from},
                    HEADER + record("62704", "", "", TRACKING));
    EXPECT_EQ("mailing: " + from + c.why + "\n", r.err);
    EXPECT_EQ(1, r.status);
    EXPECT_FALSE(r.opened);
  }
  Mailed r =
      mail({"--stock", "envelope-10", "--return-address", dir.path() + "/none"},
           HEADER);
  EXPECT_EQ("mailing: " + dir.path() + "/none: No such file or directory\n",
            r.err);
  EXPECT_EQ(1, r.status);
}

}  // namespace

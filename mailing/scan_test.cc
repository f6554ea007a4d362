// Prints mailings with the built mailing and reads the pages back: the
// barcodes from the test raster, against zint's bars for the same codes;
// the clear zones and the clearances to the highest ink from pclpreview's
// drawing of the text in a font with the printer's metrics; the text from
// its PDF with pdftotext.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testing/imb_reader.h"
#include "testing/png_image.h"
#include "testing/raster.h"
#include "testing/run_program.h"

namespace {

using testing_support::Bar;
using testing_support::PngImage;
using testing_support::Raster;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// The stocks as their makers publish them, in inches: labels across and
// down, a label's size, the first label's top and left edges and the pitch
// from one label to the next. An envelope is one label, the envelope.
struct Layout {
  const char* stock;
  int across, down;
  double width, height, top, left, pitch_across, pitch_down;
  // Whether the barcode fits, the most lines a block has with it, and the
  // most characters a line has: 30 dots each within the insets.
  bool barcode;
  int lines;
  int chars;

  bool envelope() const { return std::string(stock).starts_with("envelope"); }
};

const Layout LAYOUTS[] = {
    {"avery-5160", 3, 10, 2.625, 1, 0.5, 0.1875, 2.75, 1, false, 5, 22},
    {"avery-5161", 2, 10, 4, 1, 0.5, 0.15625, 4.1875, 1, true, 4, 36},
    {"avery-5162", 2, 7, 4, 4.0 / 3, 5.0 / 6, 0.15625, 4.1875, 4.0 / 3, true, 5,
     36},
    {"avery-5163", 2, 5, 4, 2, 0.5, 0.15625, 4.1875, 2, true, 5, 36},
    {"avery-5164", 2, 3, 4, 10.0 / 3, 0.5, 0.15625, 4.1875, 10.0 / 3, true, 5,
     36},
    {"avery-5168", 2, 2, 3.5, 5, 0.5, 0.5, 4, 5, true, 5, 31},
    {"envelope-10", 1, 1, 9.5, 4.125, 0, 0, 0, 0, true, 5, 49},
    {"envelope-monarch", 1, 1, 7.5, 3.875, 0, 0, 0, 0, true, 5, 38},
};

// USPS's rules in dots: 0.028 in between the bars and the text and the
// label's edges, 1/8 in of clear zone left and right of the bars.
constexpr double CLEARANCE = 0.028 * 300;
constexpr double CLEAR_ZONE = 0.125 * 300;

// A label's edges on the paper, in dots.
struct Box {
  double left, top, right, bottom;
};

Box label_box(const Layout& layout, int label) {
  int column = label % layout.across, row = label / layout.across;
  double left = (layout.left + column * layout.pitch_across) * 300;
  double top = (layout.top + row * layout.pitch_down) * 300;
  return {left, top, left + layout.width * 300, top + layout.height * 300};
}

// A record of the list, and what standard output says of it.
struct Record {
  std::vector<std::string> lines;
  std::string tracking, routing;
  int sheet = 0, label = 0;
};

std::string digits(std::mt19937& random, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
  return s;
}

// Makes `count` records of three to five lines, the first holding the
// tallest capitals, with random codes of every routing length; the second
// and third records' delivery lines have `longest` and one more
// characters, of the widest letter.
std::vector<Record> make_records(std::mt19937& random, int count,
                                 int longest = 20) {
  static const char* const NAMES[] = {"\xc3\x85sa \xc3\x89lan",
                                      "\xc3\x89mile \xc3\x85str\xc3\xb6m",
                                      "\xc3\x8f"
                                      "da \xc3\x91"
                                      "u\xc3\xb1"
                                      "ez"};
  std::vector<Record> records;
  for (int i = 0; i < count; ++i) {
    Record r;
    r.tracking = std::to_string(random() % 10) + std::to_string(random() % 5) +
                 digits(random, 18);
    int routing = i % 3;
    std::string zip = digits(random, 5), zip4 = digits(random, 4),
                point = digits(random, 2);
    r.routing = zip + (routing > 0 ? zip4 : "") + (routing > 1 ? point : "");
    r.lines.push_back(NAMES[i % 3]);
    int extra = i % 3;
    if (extra >= 1) r.lines.push_back("Quill & Sons");
    if (extra >= 2) r.lines.push_back("Suite " + std::to_string(i));
    std::string street = std::to_string(i + 1) + " Gjerpen Way";
    if (i == 1 || i == 2)
      street =
          "1 " + std::string(static_cast<size_t>(longest - 1 + i - 2), 'W');
    r.lines.push_back(street);
    r.lines.push_back("Springfield IL " + zip +
                      (routing > 0 ? "-" + zip4 : ""));
    records.push_back(r);
  }
  return records;
}

std::string csv_of(const std::vector<Record>& records) {
  std::string csv =
      "name,company,address2,address1,city,state,zip,zip4,delivery_point,"
      "tracking\n";
  for (const Record& r : records) {
    size_t n = r.lines.size();
    std::string company = n >= 4 ? r.lines[1] : "";
    std::string address2 = n == 5 ? r.lines[2] : "";
    std::string zip = r.routing.substr(0, 5);
    std::string zip4 = r.routing.size() > 5 ? r.routing.substr(5, 4) : "";
    std::string point = r.routing.size() > 9 ? r.routing.substr(9) : "";
    csv += r.lines[0] + "," + company + "," + address2 + "," + r.lines[n - 2] +
           ",Springfield,IL," + zip + "," + zip4 + "," + point + "," +
           r.tracking + "\n";
  }
  return csv;
}

// A run of mailing on `csv`, and its pages.
struct Mailing {
  RunResult run;
  std::vector<std::string> pages;
};

Mailing print(const std::vector<std::string>& args, const std::string& csv) {
  TempDir dir;
  std::string printer = dir.path() + "/printer.pcl";
  RunOptions options;
  options.printer = printer.c_str();
  options.input = &csv;
  Mailing m;
  m.run = testing_support::run(MAILING_PATH, args, options);
  std::string stream = testing_support::read_file(printer);
  const std::string RESET =
      "\x1b"
      "E";
  for (size_t at = 0; at < stream.size();) {
    size_t end = stream.find(RESET, at);
    end = end == std::string::npos ? stream.size() : end + RESET.size();
    m.pages.push_back(stream.substr(at, end - at));
    at = end;
  }
  return m;
}

// Reads standard output's sheet and label into the records, in order.
void read_log(const std::string& out, std::vector<Record*> records) {
  std::istringstream lines(out);
  std::string line;
  for (Record* r : records) {
    ASSERT_TRUE(std::getline(lines, line));
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');)
      fields.push_back(field);
    ASSERT_EQ(5u, fields.size()) << line;
    r->sheet = std::stoi(fields[1]);
    r->label = std::stoi(fields[2]);
    EXPECT_EQ(r->tracking, fields[3]);
    EXPECT_EQ(r->routing, fields[4]);
  }
  EXPECT_FALSE(std::getline(lines, line)) << line;
}

// Draws `page` with pclpreview as a PNG of the whole paper at 300 dpi.
PngImage draw(const std::string& page) {
  TempDir dir;
  std::string in = dir.path() + "/page.pcl", png = dir.path() + "/page.png";
  std::ofstream(in, std::ios::binary) << page;
  RunResult r = testing_support::run_tool(PCLPREVIEW_PATH, {"-o", png, in});
  EXPECT_EQ(0, r.status) << r.err;
  return testing_support::load_png_image(png);
}

// The rows of `image` within `box` that hold ink, first and last, from
// `from` down; -1 for none.
std::pair<int, int> ink_rows(const PngImage& image, int left, int right,
                             int from, int to) {
  int first = -1, last = -1;
  for (int y = from; y < to; ++y)
    for (int x = left; x < right; ++x)
      if (image.ink(x, y)) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

// Checks one printed block: its barcode reads back as zint's for the same
// codes, with USPS's bars, clear zones and clearances; its text lies within
// the label, below the bars by at least 0.028 in.
void check_block(const Layout& layout, const Record& record,
                 const Raster& raster, const PngImage& image) {
  Box box = label_box(layout, record.label - 1);
  int left = static_cast<int>(std::ceil(box.left));
  int right = static_cast<int>(std::floor(box.right));
  int top = static_cast<int>(std::ceil(box.top));
  int bottom = static_cast<int>(std::floor(box.bottom));
  int text_from = top;
  if (layout.barcode) {
    std::vector<Bar> bars = testing_support::find_bars(
        left, top, right, bottom,
        [&](int x, int y) { return raster.black(x, y); });
    ASSERT_EQ(65u, bars.size());
    EXPECT_EQ(testing_support::zint_imb(ZINT, record.tracking, record.routing),
              testing_support::read_imb(bars));
    int bars_top = 1 << 30, bars_bottom = 0;
    for (size_t i = 0; i < bars.size(); ++i) {
      EXPECT_EQ(6, bars[i].width);
      EXPECT_EQ(bars[0].x + 14 * static_cast<int>(i), bars[i].x);
      EXPECT_TRUE(bars[i].height == 14 || bars[i].height == 29 ||
                  bars[i].height == 44);
      bars_top = std::min(bars_top, bars[i].top);
      bars_bottom = std::max(bars_bottom, bars[i].top + bars[i].height);
    }
    int bars_left = bars.front().x, bars_right = bars.back().x + 6;
    if (!layout.envelope()) {
      EXPECT_GE(bars_left - box.left, CLEAR_ZONE);
      EXPECT_GE(box.right - bars_right, CLEAR_ZONE);
      EXPECT_GE(bars_top - box.top, CLEARANCE);
    }
    // The clear zone around the bars holds their ink and no other: the
    // raster has the bars alone, the picture the text as well.
    int wrong = 0;
    for (int y = bars_top - static_cast<int>(std::ceil(CLEARANCE));
         y < bars_bottom + std::ceil(CLEARANCE); ++y)
      for (int x = bars_left - static_cast<int>(std::ceil(CLEAR_ZONE));
           x < bars_right + std::ceil(CLEAR_ZONE); ++x)
        wrong += image.ink(x, y) != raster.black(x, y);
    EXPECT_EQ(0, wrong);
    text_from = bars_bottom;
  }
  auto [first, last] = ink_rows(image, left, right, text_from, bottom);
  ASSERT_GE(first, 0);
  if (layout.barcode) {
    EXPECT_GE(first - text_from, CLEARANCE);
    EXPECT_LE(first - text_from, 0.625 * 300);
  } else {
    EXPECT_GE(first - box.top, CLEARANCE);
  }
  if (!layout.envelope()) {
    EXPECT_GE(box.bottom - (last + 1), CLEARANCE);
  }
  // The text starts 3/16 in inside the label's left edge, a bearing from
  // the cell's edge.
  int text_left = right, text_right = left;
  for (int y = first; y <= last; ++y)
    for (int x = left; x < right; ++x)
      if (image.ink(x, y)) {
        text_left = std::min(text_left, x);
        text_right = std::max(text_right, x + 1);
      }
  if (!layout.envelope()) {
    EXPECT_GE(text_left - box.left, 0.1875 * 300);
    EXPECT_GE(box.right - text_right, 0.1875 * 300);
  }
}

// Every record of a page and more on every stock: the barcodes, the clear
// zones and the clearances, read from the drawn pages; the blocks that do
// not fit rejected.
TEST(MailingScanTest, EveryBlockOnEveryStock) {
  std::mt19937 random(2025);
  for (const Layout& layout : LAYOUTS) {
    SCOPED_TRACE(layout.stock);
    int count = layout.envelope() ? 3 : layout.across * layout.down + 2;
    std::vector<Record> records = make_records(random, count, layout.chars);
    std::vector<std::string> args = {"--stock", layout.stock};
    if (!layout.barcode) args.insert(args.end(), {"--barcode", "none"});
    Mailing m = print(args, csv_of(records));
    std::vector<Record*> printed;
    int rejected = 0;
    for (Record& r : records) {
      bool fits = static_cast<int>(r.lines.size()) <= layout.lines;
      for (const std::string& line : r.lines)
        fits = fits && static_cast<int>(line.size()) <= layout.chars;
      if (fits)
        printed.push_back(&r);
      else
        ++rejected;
      if (!layout.barcode) r.tracking = "";
    }
    EXPECT_EQ(rejected > 0 ? 1 : 0, m.run.status) << m.run.err;
    EXPECT_EQ(rejected, std::count(m.run.err.begin(), m.run.err.end(), '\n'));
    read_log(m.run.out, printed);
    for (size_t page = 0; page < m.pages.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      Raster raster(m.pages[page], Raster::Frame::PAPER);
      PngImage image = draw(m.pages[page]);
      ASSERT_EQ(raster.width(), image.width);
      ASSERT_EQ(raster.height(), image.height);
      for (const Record* r : printed) {
        if (r->sheet != static_cast<int>(page) + 1) continue;
        SCOPED_TRACE("label " + std::to_string(r->label));
        check_block(layout, *r, raster, image);
      }
    }
  }
}

// The text of a sheet's PDF reads back through pdftotext: every line of
// every address, accents and all.
TEST(MailingScanTest, PdfGivesBackEveryLine) {
  std::mt19937 random(28);
  std::vector<Record> records = make_records(random, 12);
  Mailing m = print({}, csv_of(records));
  ASSERT_EQ(0, m.run.status) << m.run.err;
  TempDir dir;
  std::string in = dir.path() + "/sheets.pcl", pdf = dir.path() + "/sheets.pdf";
  {
    std::ofstream file(in, std::ios::binary);
    for (const std::string& page : m.pages) file << page;
  }
  RunResult drawn = testing_support::run_tool(PCLPREVIEW_PATH, {"-o", pdf, in});
  ASSERT_EQ(0, drawn.status) << drawn.err;
  RunResult text = testing_support::run_tool(PDFTOTEXT, {"-layout", pdf, "-"});
  ASSERT_EQ(0, text.status) << text.err;
  for (const Record& r : records)
    for (const std::string& line : r.lines)
      EXPECT_NE(std::string::npos, text.out.find(line)) << line;
  EXPECT_EQ(2, std::count(text.out.begin(), text.out.end(), '\f'));
}

// --offset shifts every mark of the sheet, bars, text and outlines alike,
// by the same dots: the offset registration in decipoints, which the
// printer takes to the nearest dot.
TEST(MailingScanTest, OffsetMovesEveryMark) {
  std::mt19937 random(7);
  std::string csv = csv_of(make_records(random, 4));
  Mailing plain = print({"--outlines"}, csv);
  ASSERT_EQ(0, plain.run.status) << plain.run.err;
  Raster base(plain.pages[0], Raster::Frame::PAPER);
  PngImage base_image = draw(plain.pages[0]);
  struct Case {
    const char* offset;
    int dx, dy;
  } cases[] = {
      {"0.1,0.1", 30, 30},
      {"-0.1in,-0.05in", -30, -15},
      // -28 and 20 decipoints: -11.7 and 8.3 dots.
      {"-1mm,2pt", -12, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    Mailing shifted = print({"--outlines", "--offset", c.offset}, csv);
    ASSERT_EQ(0, shifted.run.status) << shifted.run.err;
    Raster raster(shifted.pages[0], Raster::Frame::PAPER);
    PngImage image = draw(shifted.pages[0]);
    int wrong = 0, wrong_drawn = 0, ink = 0;
    for (int y = 40; y < raster.height() - 40; ++y) {
      for (int x = 40; x < raster.width() - 40; ++x) {
        ink += base.black(x, y);
        wrong += raster.black(x + c.dx, y + c.dy) != base.black(x, y);
        wrong_drawn += image.ink(x + c.dx, y + c.dy) != base_image.ink(x, y);
      }
    }
    EXPECT_GT(ink, 10000);
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(0, wrong_drawn);
    ASSERT_EQ(base.labels().size(), raster.labels().size());
    for (size_t i = 0; i < base.labels().size(); ++i) {
      EXPECT_EQ(base.labels()[i].x + c.dx, raster.labels()[i].x);
      EXPECT_EQ(base.labels()[i].y + c.dy, raster.labels()[i].y);
    }
  }
}

// Envelopes through the preview: every block's ink, bars and text, lies
// in the OCR read area, 5/8 in to 2 3/4 in above the bottom edge and 1/2 in
// from the sides; the barcode clear zone, the bottom 5/8 in of the
// rightmost 4 3/4 in, stays blank; the bars read back as zint's; and the
// return address stands a quarter inch from the top and left edges, above
// the read area.
TEST(MailingScanTest, EnvelopesThroughThePreview) {
  TempDir dir;
  std::string from = dir.path() + "/from.txt";
  std::ofstream(from) << "\xc3\x85sa's Mailers\n100 Industrial Pkwy\n"
                         "Suite 9\nDes Moines IA 50309-1234\n";
  std::mt19937 random(10);
  for (const Layout& layout : LAYOUTS) {
    if (!layout.envelope()) continue;
    SCOPED_TRACE(layout.stock);
    std::vector<Record> records = make_records(random, 3, layout.chars);
    records.pop_back();
    Mailing m = print({"--stock", layout.stock, "--return-address", from},
                      csv_of(records));
    ASSERT_EQ(0, m.run.status) << m.run.err;
    ASSERT_EQ(records.size(), m.pages.size());
    std::vector<Record*> printed;
    for (Record& r : records) printed.push_back(&r);
    read_log(m.run.out, printed);
    const double width = layout.width * 300, height = layout.height * 300;
    for (size_t page = 0; page < m.pages.size(); ++page) {
      SCOPED_TRACE("envelope " + std::to_string(page + 1));
      Raster raster(m.pages[page], Raster::Frame::PAPER);
      PngImage image = draw(m.pages[page]);
      check_block(layout, records[page], raster, image);
      // Above the read area lies the return address alone, in its corner.
      double read_top = height - 2.75 * 300, read_bottom = height - 0.625 * 300;
      Box corner = {0, 0, width, read_top};
      int left = image.width, top = image.height, right = 0, bottom = 0;
      for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
          if (!image.ink(x, y)) continue;
          if (y < corner.bottom) {
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
            continue;
          }
          // Everything else is the block, within the read area, and none
          // of it in the clear zone.
          EXPECT_TRUE(y >= read_top && y < read_bottom && x >= 0.5 * 300 &&
                      x < width - 0.5 * 300)
              << x << "," << y;
          ASSERT_FALSE(y >= read_bottom && x >= width - 4.75 * 300)
              << x << "," << y;
        }
      }
      EXPECT_GE(left, 0.25 * 300);
      EXPECT_LT(left, 0.25 * 300 + 5);
      EXPECT_GE(top, 0.25 * 300);
      EXPECT_LT(top, 0.25 * 300 + 3);
      EXPECT_LT(right, 0.25 * 300 + 25 * 30);
      EXPECT_LT(bottom, read_top);
    }
  }
}

}  // namespace

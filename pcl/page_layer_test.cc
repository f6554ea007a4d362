/*
 * Pins the exact bytes that the page layer sends and the moment they reach the destination. The
 * fixture's memory destination keeps what it is given, counts the takes and can be set to fail
 * from a chosen one. Commands gather in the channel until page_end hands them over or the page
 * outgrows a piece, so the tests look at the count on both sides of that call. Cursor arithmetic
 * is checked apart from the bytes, at the limits of the 16-bit range.
 */
#include "pcl/page_layer.h"

#include <functional>

#include "testing/capture_test.h"

namespace pcl {
namespace {

using PageLayerTest = testing_support::CaptureTest;

TEST_F(PageLayerTest, CommandsByteForByte) {
  struct Case {
    const char* name;
    std::function<void()> call;
    // Where a hex digit follows an escape the literal is split, as in "\x1b" "E", because the
    // compiler would otherwise read the digit as part of the escape.
    std::string expected;
  } cases[] = {
      {"page_begin(0)", [] { page_begin(0); }, "\x1b&l0O\x1b(s0p10h12v0s0b3T"},
      {"page_begin(1)", [] { page_begin(1); }, "\x1b&l1O\x1b(s0p10h12v0s0b3T"},
      {"page_end", [] { page_end(); },
       "\x1b"
       "E"},
      {"move_to_cell(25, 30)", [] { move_to_cell(25, 30); },
       "\x1b(8U\x1b(s0p10h3T\x1b&a25c30R\x1b*p750x1500Y"},
      {"move_to_cell(0, 0)", [] { move_to_cell(0, 0); },
       "\x1b(8U\x1b(s0p10h3T\x1b&a0c0R\x1b*p0x0Y"},
      {"move_to_cell(-3, -2)", [] { move_to_cell(-3, -2); },
       "\x1b(8U\x1b(s0p10h3T\x1b&a-3c-2R\x1b*p-90x-100Y"},
      {"fill_rect black", [] { fill_rect(750, 1500, 5, 36, FillKind::BLACK); },
       "\x1b*p750x1500Y\x1b*c5a36b0P"},
      {"fill_rect erase", [] { fill_rect(757, 1520, 8, 16, FillKind::ERASE); },
       "\x1b*p757x1520Y\x1b*c8a16b1P"},
      {"fill_rect extremes",
       [] { fill_rect(-32768, 32767, -1, 0, FillKind::BLACK); },
       "\x1b*p-32768x32767Y\x1b*c-1a0b0P"},
      {"print_text", [] { print_text("0="); }, "0="},
      {"set_page_size(COM10)", [] { set_page_size(PageSize::COM10); },
       "\x1b&l81A"},
      {"set_page_size(MONARCH)", [] { set_page_size(PageSize::MONARCH); },
       "\x1b&l80A"},
      {"set_orientation(1)", [] { set_orientation(1); }, "\x1b&l1O"},
      {"select_manual_feed", [] { select_manual_feed(); }, "\x1b&l3H"},
      {"set_top_margin_zero", [] { set_top_margin_zero(); }, "\x1b&l0E"},
      {"set_perforation_skip_off", [] { set_perforation_skip_off(); },
       "\x1b&l0L"},
      {"set_registration(-72, 22)", [] { set_registration(-72, 22); },
       "\x1b&l-72U\x1b&l22Z"},
      {"select_courier_latin1", [] { select_courier_latin1(); },
       "\x1b(0N\x1b(s0p10h12v0s0b4099T"},
      {"move_to_dot(29, 3300)", [] { move_to_dot(29, 3300); },
       "\x1b*p29x3300Y"},
      // A signed value would be a relative move.
      {"move_to_dot(-5, -1)", [] { move_to_dot(-5, -1); }, "\x1b*p0x0Y"},
      {"print_line",
       [] {
         // Bytes from 0xa0 up pass unchanged; is_control_byte refuses those below 0x20 and from
         // 0x7f to 0x9f.
         print_line(29, 346,
                    "Jos\xe9 N\xfa\xf1"
                    "ez");
       },
       "\x1b*p29x346YJos\xe9 N\xfa\xf1"
       "ez"},
      {"print_line refuses ESC",
       [] {
         // Not even the cursor move goes out, because print_line checks the whole text before it
         // sends anything.
         print_line(1, 2,
                    "A\x1b"
                    "E");
       },
       ""},
      {"print_line refuses CR", [] { print_line(1, 2, "A\rB"); }, ""},
      {"print_line refuses DEL", [] { print_line(1, 2, "A\x7f"); }, ""},
      {"print_line refuses C1", [] { print_line(1, 2, "\x85"); }, ""},
      {"print_line refuses NUL",
       [] { print_line(1, 2, std::string_view("A\0", 2)); }, ""},
      // The left edge lies off the page, the top edge starts at its edge.
      {"draw_outline clipped",
       [] {
         // The left side, -28 to -26, is dropped, which leaves three rectangles. The top and
         // bottom edges are cut to start at 0 and are 1172 wide instead of 1200.
         draw_outline({-28, 150, 1172, 750}, {0, 0, 2400, 3300}, 2);
       },
       "\x1b*p0x150Y\x1b*c1172a2b0P\x1b*p0x748Y\x1b*c1172a2b0P"
       "\x1b*p1170x152Y\x1b*c2a596b0P"},
      {"draw_outline whole",
       [] {
         // The sides run only between the top and bottom edges, from 22 to 68, so they are 50 - 2
         // * 2 = 46 dots high and no corner is filled twice.
         draw_outline({10, 20, 110, 70}, {0, 0, 2400, 3300}, 2);
       },
       "\x1b*p10x20Y\x1b*c100a2b0P\x1b*p10x68Y\x1b*c100a2b0P"
       "\x1b*p10x22Y\x1b*c2a46b0P\x1b*p108x22Y\x1b*c2a46b0P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the bytes of the case before must be dropped for the
    // comparison to hold.
    clear();
    c.call();
    EXPECT_EQ(c.expected, captured());
  }
}

TEST_F(PageLayerTest, EachPageIsHandedOverWholeAtItsEnd) {
  page_begin(0);
  move_to_cell(25, 30);
  fill_rect(1, 2, 3, 4, FillKind::BLACK);
  // Three calls have sent commands, yet the destination has seen none of them.
  EXPECT_EQ(0, memory_.takes);
  EXPECT_EQ(2, page_end());
  EXPECT_EQ(1, memory_.takes);
  std::string first = memory_.captured;
  EXPECT_EQ(first, captured());
  page_begin(0);
  EXPECT_EQ(2, page_end());
  EXPECT_EQ(2, memory_.takes);
  EXPECT_EQ(first +
                "\x1b&l0O\x1b(s0p10h12v0s0b3T\x1b"
                "E",
            memory_.captured);
}

TEST_F(PageLayerTest, PageOverAMebibyteGoesOutInPieces) {
  page_begin(0);
  std::string text(1000, 't');
  for (int i = 0; i < 2500; ++i) print_text(text);
  // The page holds 2,500,024 bytes: two pieces of 1 MiB have gone out.
  EXPECT_EQ(2, memory_.takes);
  // The size is exactly two pieces although 1 MiB is no whole number of these writes, so a write
  // may be split across two pieces.
  EXPECT_EQ(2u << 20, memory_.captured.size());
  EXPECT_EQ(2, page_end());
  // The third take carries the remaining 2,500,024 - 2,097,152 = 402,872 bytes, the two of the
  // reset among them.
  EXPECT_EQ(3, memory_.takes);
  EXPECT_EQ(2500024u, memory_.captured.size());
}

TEST_F(PageLayerTest, PageBracketsReportByteCounts) {
  // The orientation command is 5 bytes and the font command 17.
  EXPECT_EQ(22, page_begin(0));
  EXPECT_EQ(2, page_end());
  EXPECT_EQ(2, finish_page());
}

// A column is 300 / 10 = 30 dots and a row 300 / 6 = 50. Column 1092 gives 32760 and still fits,
// while 1093 would give 32790 and is held at 32767.
TEST_F(PageLayerTest, CellsToDots) {
  struct Case {
    int16_t column, row, x, y;
  } cases[] = {
      {25, 30, 750, 1500},
      {10, 6, 300, 300},
      {12, 28, 360, 1400},
      {0, 0, 0, 0},
      {1092, 655, 32760, 32750},
      {-1092, -655, -32760, -32750},
      // Beyond the 16-bit range the dots are held at its ends.
      {1093, 656, 32767, 32767},
      {-1093, -656, -32768, -32768},
      {32767, -32768, 32767, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
    DotPosition at = move_to_cell(c.column, c.row);
    EXPECT_EQ(c.x, at.x);
    EXPECT_EQ(c.y, at.y);
  }
}

TEST_F(PageLayerTest, FailedHandOverFailsThePageAndTheRestOfTheRun) {
  EXPECT_EQ(22, page_begin(0));
  // Takes count from 1, so the first page goes through and the second is the one that fails.
  memory_.fail_from = 2;
  EXPECT_EQ(2, page_end());
  page_begin(0);
  // The failure shows here and not at the page_begin before it, whose bytes were only gathered.
  EXPECT_EQ(-1, page_end());
  // Nothing more is taken, and the failed page is taken back.
  EXPECT_EQ(-1, page_begin(0));
  EXPECT_EQ(-1, page_end());
  // The count stays at 2 because the third page never gets as far as the destination.
  EXPECT_EQ(2, memory_.takes);
  EXPECT_EQ(
      "\x1b&l0O\x1b(s0p10h12v0s0b3T\x1b"
      "E",
      memory_.captured);
}

// dot_offset adds in double and then clamps: 32765 + 7 = 32772 is held at 32767, where a wrapped
// 16-bit value would be -32764.
TEST(DotOffsetTest, HoldsAtTheEndsOfTheRange) {
  EXPECT_EQ(757, dot_offset(750, 7));
  EXPECT_EQ(32767, dot_offset(32765, 7));
  EXPECT_EQ(32767, dot_offset(32767, 9));
  EXPECT_EQ(-32768, dot_offset(-32765, -7));
}

}  // namespace
}  // namespace pcl

#include "mailing/layout.h"

#include <gtest/gtest.h>

#include <string>

namespace mailing {
namespace {

// The published layouts in the logical page's dots: the paper's inches at
// 300 dots, less the 75 dots (60 in landscape) by which the logical page
// lies inside the paper's left edge, each edge rounded to the nearest dot.
// The block starts 3/16 in (56.25 dots) inside the left edge, rounded up;
// on an envelope at the address column, 4 in from a No. 10's left edge and
// 4/9.5 of the width of a Monarch.
TEST(LayoutTest, LabelsWhereTheTableHasThem) {
  struct Case {
    const char* stock;
    int label;
    int left, top, right, bottom, block_x;
  } cases[] = {
      // 0.1875 in = 56.25 dots; 2.625 x 1 in; 2.75 in across.
      {"avery-5160", 0, -19, 150, 769, 450, 38},
      {"avery-5160", 1, 806, 150, 1594, 450, 863},
      {"avery-5160", 9, -19, 1050, 769, 1350, 38},
      // 0.15625 in = 46.875 dots; 4 x 1 in; 4.1875 in across.
      {"avery-5161", 0, -28, 150, 1172, 450, 29},
      {"avery-5161", 1, 1228, 150, 2428, 450, 1285},
      {"avery-5161", 9, 1228, 1350, 2428, 1650, 1285},
      // 0.8333 in = 250 dots down, 1.3333 in = 400 dots a row.
      {"avery-5162", 0, -28, 250, 1172, 650, 29},
      {"avery-5162", 1, 1228, 250, 2428, 650, 1285},
      {"avery-5162", 9, 1228, 1850, 2428, 2250, 1285},
      {"avery-5163", 0, -28, 150, 1172, 750, 29},
      {"avery-5163", 1, 1228, 150, 2428, 750, 1285},
      {"avery-5163", 9, 1228, 2550, 2428, 3150, 1285},
      // 3.3333 in = 1000 dots a row; six labels, the last in row 3.
      {"avery-5164", 0, -28, 150, 1172, 1150, 29},
      {"avery-5164", 1, 1228, 150, 2428, 1150, 1285},
      {"avery-5164", 5, 1228, 2150, 2428, 3150, 1285},
      // 0.5 in = 150 dots from the left; 3.5 x 5 in; 4 in across.
      {"avery-5168", 0, 75, 150, 1125, 1650, 132},
      {"avery-5168", 1, 1275, 150, 2325, 1650, 1332},
      {"avery-5168", 3, 1275, 1650, 2325, 3150, 1332},
      // 9.5 x 4.125 in, whose bottom edge at 1237.5 dots rounds up the
      // page; the address column at 1200 dots.
      {"envelope-10", 0, -60, 0, 2790, 1237, 1140},
      // 7.5 x 3.875 in; the column at 947.4 dots.
      {"envelope-monarch", 0, -60, 0, 2190, 1162, 888},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stock) + " label " +
                 std::to_string(c.label + 1));
    const Stock* stock = find_stock(c.stock);
    ASSERT_NE(nullptr, stock);
    pcl::DotBox edges = label_edges(*stock, c.label);
    EXPECT_EQ(c.left, edges.left);
    EXPECT_EQ(c.top, edges.top);
    EXPECT_EQ(c.right, edges.right);
    EXPECT_EQ(c.bottom, edges.bottom);
    EXPECT_EQ(c.block_x, place_block(*stock, c.label, 3, false).x);
  }
}

// What a label holds: lines of 30 dots a character within the insets, and
// as many lines as fit with their clearances.
TEST(LayoutTest, Capacity) {
  struct Case {
    const char* stock;
    int chars;
    bool barcode;
    int lines_with_barcode, lines_without;
  } cases[] = {
      {"avery-5160", 22, false, 0, 5},   {"avery-5161", 36, true, 4, 5},
      {"avery-5162", 36, true, 6, 7},    {"avery-5163", 36, true, 10, 11},
      {"avery-5164", 36, true, 18, 19},  {"avery-5168", 31, true, 28, 29},
      {"envelope-10", 49, true, 11, 12}, {"envelope-monarch", 38, true, 11, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stock);
    const Stock& stock = *find_stock(c.stock);
    Capacity with = capacity(stock, true), without = capacity(stock, false);
    EXPECT_EQ(c.chars, without.chars);
    EXPECT_EQ(c.barcode, with.barcode);
    if (c.barcode) {
      EXPECT_EQ(c.lines_with_barcode, with.lines);
    }
    EXPECT_EQ(c.lines_without, without.lines);
  }
}

TEST(LayoutTest, AliasesNameTheSameLayout) {
  for (const char* alias : {"avery-5960", "avery-8160", "avery-8460"})
    EXPECT_EQ(find_stock("avery-5160"), find_stock(alias)) << alias;
  EXPECT_EQ(find_stock("avery-5163"), find_stock("avery-8163"));
  EXPECT_EQ(nullptr, find_stock("avery-516"));
  EXPECT_EQ(nullptr, find_stock(""));
}

}  // namespace
}  // namespace mailing

/*
 * Checks the page reader from three sides: streams written by hand with the drawings or the error
 * they must give, pages drawn through the real page layer and read back, and streams that arrive
 * through a descriptor. Streams in memory mostly go through read_pages(), while the descriptor
 * tests drive a PageReader themselves, since what matters there is when next() and at_end()
 * return. Expected drawings are built with the small helpers at the top and compared by value.
 * Tests assert that a read succeeded or failed before they look into its pages or error.
 */
#include "pcl/page_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/capture_test.h"

namespace pcl {
namespace {

using PageReaderLayerTest = testing_support::CaptureTest;

const std::string BEGIN = "\x1b&l0O\x1b(s0p10h12v0s0b3T";
// The literal is split because a hex escape takes in every hex digit that follows it, and E is
// one: written together, the two would form a single out-of-range character.
const std::string END =
    "\x1b"
    "E";

FilledRect black(int x, int y, int width, int height) {
  return {x, y, width, height, FillKind::BLACK};
}

FilledRect erase(int x, int y, int width, int height) {
  return {x, y, width, height, FillKind::ERASE};
}

// The default Font is right for each expected run here, as both Courier commands set the 10 pitch
// and 12 points that a page starts with.
PlacedText text(int x, int y, const std::string& s) {
  return {x, y, s, Font{}};
}

std::string repeat(const std::string& s, int times) {
  std::string out;
  while (times-- > 0) out += s;
  return out;
}

// Cell moves come out in dots: column 25 is 25 * 30 = 750 and row 30 is 30 * 50 = 1500. In the
// signed case, (100, 200) moved by (-10, -20) gives (90, 180); then column 1, row 2 places the
// cursor at (30, 100), and column -1 takes 30 dots off again, giving (0, 100). The 600 moves of
// the last case add up to 19660800 dots, past the limit of 16777216, so the cursor must stop
// there.
TEST(PageReaderTest, ReadsEachCommand) {
  struct Case {
    const char* name;
    std::string stream;
    std::vector<Drawing> drawings;
  } cases[] = {
      {"a page layer page",
       BEGIN + "\x1b(8U\x1b(s0p10h3T\x1b&a25c30R\x1b*p750x1500Y" +
           "\x1b*p750x1500Y\x1b*c5a36b0P\x1b*p757x1520Y\x1b*c8a16b1P" + END,
       {black(750, 1500, 5, 36), erase(757, 1520, 8, 16)}},
      {"a cell alone places the cursor",
       "\x1b&a25c30RAB",
       {text(750, 1500, "AB")}},
      {"text advances the cursor a tenth of an inch a character",
       "\x1b*p300x400Y0=\x1b*p1x1Y\x1b*c1a1b0P\x1b*p300x400Y*=\x1b*c2a3b1PZ",
       {text(300, 400, "0="), black(1, 1, 1, 1), text(300, 400, "*="),
        erase(360, 400, 2, 3), text(360, 400, "Z")}},
      {"a fill leaves the cursor where it was",
       "\x1b*p10x20Y\x1b*c5a5b0P\x1b*c6a6b1P",
       {black(10, 20, 5, 5), erase(10, 20, 6, 6)}},
      {"a signed position moves from the cursor",
       "\x1b*p100x200Y\x1b*p-10x-20Y\x1b*c1a1b0P\x1b&a1c2R\x1b&a-1c2R\x1b*"
       "c1a1b0P",
       {black(90, 180, 1, 1), black(0, 100, 1, 1)}},
      {"the ends of the 16-bit range",
       "\x1b*p32767x-32768Y\x1b*c-32768a32767b0P",
       {black(32767, -32768, -32768, 32767)}},
      {"a rectangle of no size", "\x1b*c0a0b0P", {black(0, 0, 0, 0)}},
      {"the cursor stays within 2^24 dots of the origin",
       repeat("\x1b*p-32768x-32768Y", 600) + "\x1b*c1a1b0P",
       {black(-(1 << 24), -(1 << 24), 1, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult read = read_pages(c.stream);
    ASSERT_FALSE(read.failed) << describe(read.error);
    ASSERT_EQ(1u, read.pages.size());
    EXPECT_EQ(c.drawings, read.pages[0].drawings);
    // No case selects landscape, so this holds both for a page that sends orientation 0 and for
    // one that sends none.
    EXPECT_EQ(0, read.pages[0].orientation);
  }
}

TEST(PageReaderTest, SplitsPagesAtTheReset) {
  std::string first = "\x1b&l1O\x1b*c1a1b0P" + END;
  // A lone reset is a whole page with no drawings. It follows a landscape page, so its orientation
  // of 0 shows that the setting is not carried over.
  std::string second = END;
  std::string third = "\x1b*p5x5Y\x1b*c2a2b0P";
  ReadResult read = read_pages(first + second + third);
  ASSERT_FALSE(read.failed) << describe(read.error);
  ASSERT_EQ(3u, read.pages.size());
  const Page& p1 = read.pages[0];
  EXPECT_EQ(0u, p1.offset);
  EXPECT_EQ(1, p1.orientation);
  EXPECT_EQ(std::vector<Drawing>{black(0, 0, 1, 1)}, p1.drawings);
  EXPECT_TRUE(p1.reset);
  const Page& p2 = read.pages[1];
  EXPECT_EQ(first.size(), p2.offset);
  EXPECT_EQ(0, p2.orientation);
  EXPECT_TRUE(p2.drawings.empty());
  EXPECT_TRUE(p2.reset);
  // The reset puts the cursor back at the origin, and the page that the
  // stream ends without a reset is still a page.
  const Page& p3 = read.pages[2];
  EXPECT_EQ(first.size() + second.size(), p3.offset);
  EXPECT_EQ(std::vector<Drawing>{black(5, 5, 2, 2)}, p3.drawings);
  EXPECT_FALSE(p3.reset);

  EXPECT_TRUE(read_pages("").pages.empty());
  EXPECT_FALSE(read_pages("").failed);
}

// Random pages drawn through the page layer read back as the calls that drew
// them.
TEST_F(PageReaderLayerTest, ReadsWhatThePageLayerWrites) {
  // The fixed seed makes each run draw the same sequence of random numbers, so a failure can be
  // repeated.
  std::mt19937 random(1500);
  // Coordinates start at 0 because the reader takes a negative value as a move from the cursor,
  // which would not land on the expected place.
  std::uniform_int_distribution<int> coordinate(0, 3300);
  std::uniform_int_distribution<int> size(0, 400);
  std::uniform_int_distribution<int> cell(0, 60);
  std::uniform_int_distribution<int> printable(0x20, 0x7e);
  // Only 0 draws text; the other three values fill a rectangle.
  std::uniform_int_distribution<int> action(0, 3);
  std::vector<Page> expected;
  for (int p = 0; p < 5; ++p) {
    Page page;
    // Taken before page_begin() writes anything, so that it is the offset of the page's first
    // byte.
    page.offset = captured().size();
    page.reset = p < 4;
    page_begin(0);
    for (int i = 0; i < 40; ++i) {
      switch (action(random)) {
        case 0: {
          // The expected place is the one the page layer returns, so the test also checks that
          // both sides turn cells into dots alike.
          DotPosition at = move_to_cell(static_cast<int16_t>(cell(random)),
                                        static_cast<int16_t>(cell(random)));
          // The length is 1 to 8, never 0: an empty run puts no characters in the stream, so the
          // reader would have no drawing to match it.
          std::string s(static_cast<size_t>(size(random) % 8 + 1), ' ');
          for (char& c : s) c = static_cast<char>(printable(random));
          print_text(s);
          page.drawings.push_back(text(at.x, at.y, s));
          break;
        }
        default: {
          // Braces evaluate their values from left to right, so the random numbers go to the
          // fields in a fixed order.
          FilledRect rect = {coordinate(random), coordinate(random),
                             size(random), size(random),
                             random() % 2 ? FillKind::ERASE : FillKind::BLACK};
          fill_rect(static_cast<int16_t>(rect.x), static_cast<int16_t>(rect.y),
                    static_cast<int16_t>(rect.width),
                    static_cast<int16_t>(rect.height), rect.fill);
          page.drawings.push_back(rect);
        }
      }
    }
    // The last page is left as VORKEL leaves a rejected one, without reset.
    if (page.reset) page_end();
    expected.push_back(page);
  }
  ReadResult read = read_pages(captured());
  ASSERT_FALSE(read.failed) << describe(read.error);
  // Page compares by all its members, so offsets and resets must match as well as the drawings.
  EXPECT_EQ(expected, read.pages);
}

// The reported bytes show where a broken sequence is cut. The ESC of a following sequence is left
// out, but a control byte that breaks the syntax is kept as the last byte. The overlong case keeps
// ESC, '*', 'p' and 29 digits, which is exactly LONGEST_SEQUENCE, 32 bytes.
TEST(PageReaderTest, RejectsWhatThePageLayerNeverSends) {
  struct Case {
    const char* name;
    std::string stream;
    size_t offset;
    std::string bytes;
  } cases[] = {
      {"a job command", BEGIN + "\x1b%-12345X" + END, BEGIN.size(),
       "\x1b%-12345X"},
      {"a fill pattern", "\x1b*c5a5b2P", 0, "\x1b*c5a5b2P"},
      {"a leading zero", "\x1b*p010x10Y", 0, "\x1b*p010x10Y"},
      {"a negative zero", "\x1b*p-0x10Y", 0, "\x1b*p-0x10Y"},
      {"an explicit plus", "\x1b*p+5x10Y", 0, "\x1b*p+5x10Y"},
      {"a fraction", "\x1b*p5.5x10Y", 0, "\x1b*p5.5x10Y"},
      {"beyond 16 bits", "\x1b*p32768x10Y", 0, "\x1b*p32768x10Y"},
      {"below 16 bits", "\x1b*p-32769x10Y", 0, "\x1b*p-32769x10Y"},
      {"a lower-case end", "\x1b*p10x10y\x1b*c1a1b0P", 0, "\x1b*p10x10y"},
      {"the values in another order", "\x1b*p10y10X", 0, "\x1b*p10y10X"},
      {"proportional spacing", "\x1b(s1p10h3T", 0, "\x1b(s1p10h3T"},
      {"another pitch", "\x1b(s0p12h3T", 0, "\x1b(s0p12h3T"},
      {"another symbol set", "\x1b(10U", 0, "\x1b(10U"},
      {"an unknown two-byte escape",
       "AB\x1b"
       "9",
       2,
       "\x1b"
       "9"},
      {"a truncated fill", BEGIN + "\x1b*c5a", BEGIN.size(), "\x1b*c5a"},
      {"a truncated escape", "\x1b*p1x1Y\x1b", 7, "\x1b"},
      {"a sequence broken by the next", "\x1b*p5\x1b*p1x1Y", 0, "\x1b*p5"},
      {"a sequence broken by a control byte", "\x1b*p5\r", 0, "\x1b*p5\r"},
      {"an escape and a control byte", "\x1b\n", 0, "\x1b\n"},
      {"a carriage return", "0=\r\n", 2, "\r"},
      {"a byte above 127", "A\x80", 1, "\x80"},
      {"a DEL in text",
       "AB\x7f"
       "CD",
       2, "\x7f"},
      {"a DEL in a sequence", "\x1b*p5\x7f", 0, "\x1b*p5\x7f"},
      {"a NUL",
       std::string("\x1b"
                   "E\0",
                   3),
       2, std::string(1, '\0')},
      {"a long sequence", "\x1b*p" + std::string(100, '1') + "X", 0,
       "\x1b*p" + std::string(29, '1')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadResult read = read_pages(c.stream);
    ASSERT_TRUE(read.failed);
    EXPECT_EQ(c.offset, read.error.offset);
    EXPECT_EQ(c.bytes, read.error.bytes);
  }
  // The pages before the error are given, but not the one it cuts short.
  ReadResult read = read_pages(END + END + "\x1b*c1a1b0P\x1b*c1a1b9P");
  ASSERT_TRUE(read.failed);
  EXPECT_EQ(2u, read.pages.size());
}

// A stream from a descriptor reads as the same stream in memory, whatever
// sizes the reads return: here 1000 bytes at a time through a pipe, so that
// sequences and text runs are split between reads, and past the reader's
// buffer, with unknown bytes at the end split between two writes.
TEST(PageReaderTest, ReadsFromADescriptorAsFromMemory) {
  std::string page =
      BEGIN + "\x1b*p750x1500Y\x1b*c5a36b0PHELLO, 42\x1b&a3c4RX" + END;
  // A page is 63 bytes, so 3000 of them make 189000, well past the 65536-byte buffer. As 63 and
  // 1000 share no factor, the cuts between writes move through every position in the page.
  std::string stream = repeat(page, 3000) + "\x1b*p750x1500YAB\x1b*c5a3b7P";
  ReadResult want = read_pages(stream);
  ASSERT_EQ(3000u, want.pages.size());
  ASSERT_TRUE(want.failed);

  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  // A pipe holds a limited amount, so writing the whole stream before reading any of it could
  // block for good; hence the second thread.
  std::thread writer([&] {
    for (size_t at = 0; at < stream.size(); at += 1000)
      if (write(fds[1], stream.data() + at,
                std::min<size_t>(1000, stream.size() - at)) < 0)
        break;
    close(fds[1]);
  });
  PageReader reader(fds[0]);
  std::vector<Page> pages;
  // The page is copied into the list, because next() clears and reuses the one it is given.
  for (Page p; reader.next(&p);) pages.push_back(p);
  // The unknown bytes are the stream's last, so the reader has taken in everything by now and the
  // writer can finish. Closing the read end before that could raise SIGPIPE in the writer.
  writer.join();
  close(fds[0]);
  EXPECT_EQ(want.pages, pages);
  ASSERT_TRUE(reader.failed());
  // Zero tells a stop at unknown bytes from a failed read, as failed() is true for both.
  EXPECT_EQ(0, reader.read_errno());
  EXPECT_EQ(want.error.offset, reader.error().offset);
  EXPECT_EQ(want.error.bytes, reader.error().bytes);
}

// The reading stops at the first unknown byte, without waiting for the
// rest of a stream that has not ended, and a page ended by a reset is given
// as soon as its reset arrives.
TEST(PageReaderTest, StopsAtOnce) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  std::string bytes = "\x1b*c1a1b0P" + END + "A\x7f";
  ASSERT_EQ(static_cast<ssize_t>(bytes.size()),
            write(fds[1], bytes.data(), bytes.size()));
  // The write end stays open until the checks are done, so a reader that asked for more than it
  // needs would block here instead of seeing an end.
  PageReader reader(fds[0]);
  Page page;
  ASSERT_TRUE(reader.next(&page));
  EXPECT_EQ(std::vector<Drawing>{black(0, 0, 1, 1)}, page.drawings);
  EXPECT_FALSE(reader.at_end());
  EXPECT_FALSE(reader.next(&page));
  ASSERT_TRUE(reader.failed());
  // The fill takes 9 bytes, the reset 2 and the 'A' 1, so the DEL is at offset 12.
  EXPECT_EQ(12u, reader.error().offset);
  EXPECT_EQ("\x7f", reader.error().bytes);
  close(fds[1]);
  close(fds[0]);
}

TEST(PageReaderTest, TellsTheEndAndAFailedRead) {
  PageReader one(END);
  Page page;
  ASSERT_TRUE(one.next(&page));
  EXPECT_TRUE(one.at_end());
  EXPECT_FALSE(one.next(&page));
  EXPECT_FALSE(one.failed());

  // The reader keeps only a view of the stream, so the joined string needs a name to outlive it.
  std::string two_pages = END + END;
  PageReader two(two_pages);
  ASSERT_TRUE(two.next(&page));
  EXPECT_FALSE(two.at_end());

  // A directory opens for reading, but read() on it fails with EISDIR, which gives a real read
  // error.
  int dir = open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_LE(0, dir);
  PageReader unreadable(dir);
  // This call makes the read that fails; it answers false so that a caller goes on to next() and
  // learns of the failure.
  EXPECT_FALSE(unreadable.at_end());
  EXPECT_FALSE(unreadable.next(&page));
  EXPECT_TRUE(unreadable.failed());
  EXPECT_EQ(EISDIR, unreadable.read_errno());
  close(dir);
}

// The bytes from 0x80 up check that a char is made unsigned before it is printed, so that each
// gives two hex digits. Quotes and backslashes get a backslash in front instead of a hex form.
TEST(PageReaderTest, DescribesTheUnknownBytes) {
  struct Case {
    ReadError error;
    const char* line;
  } cases[] = {
      {{1234, "\x1b%-12345X"}, "offset 1234: unknown bytes \"\\x1b%-12345X\""},
      {{0, "\r"}, "offset 0: unknown bytes \"\\x0d\""},
      {{7, "\x80\xff"}, "offset 7: unknown bytes \"\\x80\\xff\""},
      {{9, "\x1b*p\"\\"}, "offset 9: unknown bytes \"\\x1b*p\\\"\\\\\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.line, describe(c.error));
  }
}

}  // namespace
}  // namespace pcl

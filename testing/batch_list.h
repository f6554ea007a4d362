// Lists of mail pieces for the tests of --batch: lines joined with LF or
// CRLF ends at random, with blank lines between some of them.
#ifndef TESTING_BATCH_LIST_H_
#define TESTING_BATCH_LIST_H_

#include <random>
#include <string>
#include <vector>

namespace testing_support {

struct BatchList {
  std::string text;
  // The line number of each piece in the list, from 1.
  std::vector<long> numbers;
};

// Joins `lines` into a list: each line ends with LF or CRLF, some are
// followed by a blank line (empty, or of spaces and tabs), and the last
// line end is left out now and then.
inline BatchList make_list(const std::vector<std::string>& lines,
                           std::mt19937& random) {
  static const char* const BLANKS[] = {"\n", "\r\n", " \t \n"};
  std::uniform_int_distribution<int> pick(0, 6);
  BatchList list;
  long number = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    list.numbers.push_back(++number);
    list.text += lines[i];
    bool last = i + 1 == lines.size();
    int roll = pick(random);
    if (!last || roll != 0) list.text += roll % 2 == 0 ? "\r\n" : "\n";
    if (!last && roll >= 4) {
      list.text += BLANKS[roll - 4];
      ++number;
    }
  }
  return list;
}

}  // namespace testing_support

#endif  // TESTING_BATCH_LIST_H_

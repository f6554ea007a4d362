// The rows of a renderer's table: a symbol and its pattern of bar elements,
// one character each. The POSTNET and Code 39 renderers keep their tables
// as such rows and look a symbol up with find_pattern.
#ifndef PCL_SYMBOL_PATTERN_H_
#define PCL_SYMBOL_PATTERN_H_

#include <span>

namespace pcl {

struct SymbolPattern {
  char symbol;
  const char* pattern;
};

// Returns the pattern of `c` in `table`, or null when `c` has no row.
inline const char* find_pattern(std::span<const SymbolPattern> table, char c) {
  for (const SymbolPattern& row : table)
    if (row.symbol == c) return row.pattern;
  return nullptr;
}

}  // namespace pcl

#endif  // PCL_SYMBOL_PATTERN_H_

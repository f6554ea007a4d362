// The two options every program answers, --help and --version, given as the
// first argument. Any other argument keeps its ordinary meaning, even one that
// begins with '-', since '-' is a Code 39 character.
#ifndef PCL_OPTIONS_H_
#define PCL_OPTIONS_H_

#include <string>

namespace pcl {

// What a program says of itself in its help text.
struct ProgramHelp {
  const char* name;
  // The usage text, as the program shows it when its arguments are missing.
  const char* usage;
  // The program's exit statuses, one "  N  meaning" line each.
  const char* statuses;
};

// Returns the text that answers --help or --version as the first argument,
// or an empty string when the run is an ordinary one.
std::string option_reply(int argc, char** argv, const ProgramHelp& help);

}  // namespace pcl

#endif  // PCL_OPTIONS_H_

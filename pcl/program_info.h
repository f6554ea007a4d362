// What a program says of itself: the name its messages carry, its usage and
// help texts, and how many arguments it takes. The start of every program
// (pcl/program.h) and --batch (pcl/batch.h) read it.
#ifndef PCL_PROGRAM_INFO_H_
#define PCL_PROGRAM_INFO_H_

namespace pcl {

struct ProgramInfo {
  const char* name;
  // The usage text, as the program shows it when its arguments are missing.
  const char* usage;
  // The arguments the program needs after its name; fewer show the usage.
  int needed_arguments;
  // The program's exit statuses for its help text, one "  N  meaning" each.
  const char* statuses;
  // The help text's note on --batch and what a line holds; null for a
  // program that takes no list.
  const char* batch_help = nullptr;
  // The most arguments the program takes; more show the usage. Negative
  // for no limit, further arguments being ignored.
  int allowed_arguments = -1;
  // Whether the program prints, so that its help tells where pages go.
  bool prints = true;
  // Whether the program reads options of its own, --help and --version
  // among them, anywhere on its command line; the others take these two
  // only as the first argument.
  bool options_anywhere = false;
};

}  // namespace pcl

#endif  // PCL_PROGRAM_INFO_H_

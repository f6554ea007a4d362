// The files that one run of the previewer writes. Each is written unseen in
// the directory of its final name, as a file without a name where the
// filesystem allows it, and kept under a short hidden name once it is whole;
// then all take their final names together. A run that fails, or that a
// signal stops while the handler that main installs runs, leaves no file
// behind and every older file of the same names as it was.
#ifndef PCLPREVIEW_OUTPUT_SET_H_
#define PCLPREVIEW_OUTPUT_SET_H_

#include <string>
#include <vector>

namespace pclpreview {

class OutputSet {
 public:
  OutputSet();
  // Removes every file that commit() did not give its final name.
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // Opens a new file that is to become `path`, with the mode that a new
  // file of the user gets. Returns its descriptor, or -1 with errno set.
  // The file is whole once close() has taken the descriptor back.
  int create(const std::string& path);

  // Closes `fd`, which create() returned last, keeping the file under a
  // temporary name. Returns false with errno set.
  bool close(int fd);

  // Gives every file its final name, replacing any file of that name but a
  // directory. When one cannot be given, gives the files already placed
  // their old names back, so that the old files are there as they were, and
  // returns false with errno set and `failed` the name that failed.
  bool commit(std::string* failed);

  // Removes the temporary files of every set. Safe in a signal handler.
  static void remove_temporaries();

 private:
  struct File {
    std::string path;
    std::string directory;
    // The hidden name, empty while the file has none.
    std::string temporary;
    // What commit() did with it, so that it can be undone.
    enum { WAITING, CREATED, EXCHANGED, REPLACED } placed = WAITING;
  };

  bool place(File* file);
  void undo(File* file);

  std::vector<File> files_;
  // The descriptor of the file being written, or -1.
  int open_ = -1;
};

}  // namespace pclpreview

#endif  // PCLPREVIEW_OUTPUT_SET_H_

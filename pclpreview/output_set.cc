#include "pclpreview/output_set.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pclpreview {
namespace {

// Every set that lives, for remove_temporaries(). It and the sets' files
// change only while SignalsBlocked holds, so that a handler never sees them
// half changed.
std::vector<const OutputSet*> live_sets;

// Holds back the signals that end a process from outside while it lives.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigfillset(&set);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
      sigdelset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Calls `make` with hidden names in `directory` until one is free, as
// mkstemp does, and stores it in `name`. The name is short, 18 characters,
// so that it fits in the directory however long the final name is. Returns
// what `make` returned last, negative with errno set when every try failed.
template <typename Make>
int with_hidden_name(const std::string& directory, std::string* name,
                     Make make) {
  static const char LETTERS[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string prefix = directory.back() == '/' ? directory : directory + "/";
  int result = -1;
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) return -1;
    std::string candidate = prefix + ".pclpreview.";
    for (unsigned char b : bytes)
      candidate += LETTERS[b % (sizeof LETTERS - 1)];
    result = make(candidate.c_str());
    if (result >= 0) {
      *name = candidate;
      return result;
    }
    if (errno != EEXIST) return result;
  }
  return result;
}

}  // namespace

OutputSet::OutputSet() {
  SignalsBlocked blocked;
  live_sets.push_back(this);
}

OutputSet::~OutputSet() {
  SignalsBlocked blocked;
  // A file without a name goes with its descriptor.
  if (open_ >= 0) ::close(open_);
  for (const File& file : files_)
    if (!file.temporary.empty()) unlink(file.temporary.c_str());
  files_.clear();
  live_sets.erase(std::find(live_sets.begin(), live_sets.end(), this));
}

int OutputSet::create(const std::string& path) {
  size_t slash = path.rfind('/');
  File file;
  file.path = path;
  file.directory = slash == std::string::npos ? "."
                   : slash == 0               ? "/"
                                              : path.substr(0, slash);
  // A file without a name is given one later through /proc.
  int fd = -1;
  if (access("/proc/self/fd", F_OK) == 0) {
    fd = open(file.directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR) return -1;
  }
  SignalsBlocked blocked;
  if (fd < 0) {
    // Where the filesystem makes no file without a name, the file has its
    // hidden name from the start.
    fd = with_hidden_name(file.directory, &file.temporary, [](const char* n) {
      return open(n, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
    if (fd < 0) return -1;
  }
  files_.push_back(file);
  open_ = fd;
  return fd;
}

bool OutputSet::close(int fd) {
  int error = 0;
  {
    SignalsBlocked blocked;
    File& file = files_.back();
    if (file.temporary.empty()) {
      std::string proc = "/proc/self/fd/" + std::to_string(fd);
      if (with_hidden_name(file.directory, &file.temporary,
                           [&](const char* name) {
                             return linkat(AT_FDCWD, proc.c_str(), AT_FDCWD,
                                           name, AT_SYMLINK_FOLLOW);
                           }) < 0)
        error = errno;
    }
    open_ = -1;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  errno = error;
  return error == 0;
}

bool OutputSet::commit(std::string* failed) {
  SignalsBlocked blocked;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (place(&files_[i])) continue;
    int error = errno;
    *failed = files_[i].path;
    while (i-- > 0) undo(&files_[i]);
    errno = error;
    return false;
  }
  // The hidden names now hold the old files that were replaced.
  for (const File& file : files_)
    if (file.placed == File::EXCHANGED) unlink(file.temporary.c_str());
  files_.clear();
  return true;
}

bool OutputSet::place(File* file) {
  const char* from = file->temporary.c_str();
  const char* to = file->path.c_str();
  struct stat old;
  if (lstat(to, &old) != 0) {
    if (errno != ENOENT || rename(from, to) != 0) return false;
    file->placed = File::CREATED;
    return true;
  }
  // An exchange would put a directory where the hidden file was, and the
  // hidden name is removed at the end.
  if (S_ISDIR(old.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // The old file takes the hidden name, from where undo() can give it back.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0) {
    file->placed = File::EXCHANGED;
    return true;
  }
  // A filesystem that cannot exchange two names can only replace the old
  // file, which then cannot be given back.
  if (errno != EINVAL || rename(from, to) != 0) return false;
  file->placed = File::REPLACED;
  return true;
}

void OutputSet::undo(File* file) {
  const char* temporary = file->temporary.c_str();
  const char* path = file->path.c_str();
  if (file->placed == File::EXCHANGED)
    renameat2(AT_FDCWD, temporary, AT_FDCWD, path, RENAME_EXCHANGE);
  else if (file->placed == File::CREATED)
    rename(path, temporary);
  // A replaced file is lost already, and the new one, whole, stays.
  file->placed = File::WAITING;
}

void OutputSet::remove_temporaries() {
  for (const OutputSet* set : live_sets)
    for (const File& file : set->files_)
      if (!file.temporary.empty()) unlink(file.temporary.c_str());
}

}  // namespace pclpreview

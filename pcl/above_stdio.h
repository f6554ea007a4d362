// Descriptors that a program opens for its own use, the printer's and the
// files it reads or locks, are kept above standard error. A run started with
// stdin, stdout or stderr closed would otherwise be given one of those
// numbers, and the program's text would go into the printer or a file.
#ifndef PCL_ABOVE_STDIO_H_
#define PCL_ABOVE_STDIO_H_

namespace pcl {

// Moves `fd` to a close-on-exec descriptor above standard error, unless it
// is one already. Returns that descriptor, or -1 with errno set and `fd`
// closed; a negative `fd`, a failed open, is given back as it is.
int above_stdio(int fd);

}  // namespace pcl

#endif  // PCL_ABOVE_STDIO_H_

/*
 * Swaps a descriptor numbered 0 to 2 for a higher duplicate.
 */
#include "pcl/above_stdio.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace pcl {

int above_stdio(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  // close could overwrite the errno of a failed fcntl.
  int saved = errno;
  close(fd);
  errno = saved;
  return moved;
}

}  // namespace pcl

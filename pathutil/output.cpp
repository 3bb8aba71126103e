#include "pathutil/output.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace multisum {

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // No progress and no errno: treat as an I/O fault.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

void WriteLine(std::string_view line) {
  int err = WriteAll(STDOUT_FILENO, line);
  if (err == 0) return;
  std::string message = "write error: ";
  message += std::strerror(err);
  message += '\n';
  WriteError(message);
  std::exit(1);
}

void WriteError(std::string_view text) { (void)WriteAll(STDERR_FILENO, text); }

}  // namespace multisum

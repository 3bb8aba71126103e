// SPDX-License-Identifier: Apache-2.0
/* The read half of the throughput bound: reads a file to its end in
 * 8192-byte reads, as the program must, and does nothing with the bytes. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    (void)fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  static unsigned char buffer[8192];
  unsigned long long total = 0;
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) total += (unsigned long long)n;
  close(fd);
  printf("%llu\n", total);
  return 0;
}

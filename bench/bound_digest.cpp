// SPDX-License-Identifier: Apache-2.0
// The digest half of the throughput bound: feeds BYTES bytes to the build's
// own digest library, through StreamingDigest's one call per block, in
// 8192-byte updates from one buffer in memory, with no I/O.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "digest/hash.h"

int main(int argc, char** argv) {
  if (argc != 3 || multisum::FindHashName(argv[1]) < 0) {
    (void)std::fprintf(stderr, "usage: %s COMMAND_NAME BYTES   (e.g. sha256sum 1048576)\n",
                       argv[0]);
    return 2;
  }
  const unsigned long long bytes = std::strtoull(argv[2], nullptr, 10);
  static unsigned char buffer[8192];
  std::memset(buffer, 'x', sizeof buffer);
  multisum::StreamingDigest digest(argv[1]);
  for (unsigned long long done = 0; done < bytes; done += sizeof buffer) {
    digest.Update(buffer,
                  bytes - done < sizeof buffer ? static_cast<size_t>(bytes - done) : sizeof buffer);
  }
  std::printf("%s\n", digest.FinishHex().c_str());
  return 0;
}

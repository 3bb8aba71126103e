// SPDX-License-Identifier: Apache-2.0
/* The digest half of the throughput bound: feeds BYTES bytes to an OpenSSL
 * digest in 8192-byte updates from one buffer in memory, with no I/O. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    (void)fprintf(stderr,
                  "usage: %s ALGORITHM BYTES   (ALGORITHM as OpenSSL names it, e.g. SHA256)\n",
                  argv[0]);
    return 2;
  }
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, NULL);
  EVP_MD* md = EVP_MD_fetch(NULL, argv[1], NULL);
  if (md == NULL) {
    (void)fprintf(stderr, "unknown algorithm %s\n", argv[1]);
    return 2;
  }
  unsigned long long bytes = strtoull(argv[2], NULL, 10);
  static unsigned char buffer[8192];
  memset(buffer, 'x', sizeof buffer);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex2(ctx, md, NULL);
  for (unsigned long long done = 0; done < bytes; done += sizeof buffer) {
    size_t n = bytes - done < sizeof buffer ? (size_t)(bytes - done) : sizeof buffer;
    EVP_DigestUpdate(ctx, buffer, n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx, digest, &size);
  for (unsigned int i = 0; i < size; ++i) printf("%02x", digest[i]);
  printf("\n");
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
  return 0;
}

// SPDX-License-Identifier: Apache-2.0
#include "digest/hash.h"

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pathutil/run_stop.h"

namespace multisum {
namespace {

// Published test vectors (RFC 1321, FIPS 180-4 and FIPS 202 examples): the
// empty message, "abc", the 448-bit message and one million "a".
struct Vectors {
  // Command name as listed in HashNames; the tests look it up with FindHashName and pass it to
  // StrHash to choose the algorithm.
  const char* name;
  // Lowercase hex digests, where hex[m] belongs to entry m of VectorMessages(); reorder one and
  // the other must follow.
  std::array<const char*, 4> hex;
};

// Rows follow HashNames order, which TableOrder checks. Digests too long for one line are adjacent
// literals that the compiler joins: a SHA-384 value is 92 + 4 = 96 digits, a SHA-512 value 92 + 36
// = 128. A comma between the two halves would split one digest into two entries.
const Vectors kVectors[] = {
    {"md5sum",
     {"d41d8cd98f00b204e9800998ecf8427e", "900150983cd24fb0d6963f7d28e17f72",
      "da972832d24dabadc29ed289e5c6b249", "7707d6ae4e027c70eea2a935c2296f21"}},
    {"sha1sum",
     {"da39a3ee5e6b4b0d3255bfef95601890afd80709", "a9993e364706816aba3e25717850c26c9cd0d89d",
      "f096cc990cdf3b89b420cab73383569484f25d44", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"}},
    {"sha256sum",
     {"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
      "9ad289b5b8ca3b67b3e1238ea026560d218cac02ee49b871795a3311874d107e",
      "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}},
    {"sha384sum",
     {"38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898"
      "b95b",
      "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c8"
      "25a7",
      "1ada913246ec609e6cd7e3d0d51cfa50f80cd0297ae7f6d653a44caf5079fe76786dbcad36f402f325d2546a4441"
      "4e8a",
      "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d"
      "8985"}},
    {"sha512sum",
     {"cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877e"
      "ec2f63b931bd47417a81a538327af927da3e",
      "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fe"
      "ebbd454d4423643ce80e2a9ac94fa54ca49f",
      "129ae607ea671d0d6f5c2001debb6acccbc5ef8bbd133493b3ad9979cb588b4d095c475a4898c102710da41ec529"
      "5374259009e7cb2b220b60e0051dd4d8c7d8",
      "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577"
      "c31beb009c5c2c49aa2e4eadb217ad8cc09b"}},
    {"sha3sum224",
     {"6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7",
      "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf",
      "ca422216204c7d2d9047f1994de239b1db22f7303c6940b3b57f399f",
      "d69335b93325192e516a912e6d19a15cb51c6ed5c15243e7a7fd653c"}},
    {"sha3sum256",
     {"a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a",
      "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532",
      "b1bea18b71c0df8f6168a641990a47aca631f16096c251e648a851bb731c5fc5",
      "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1"}},
    {"sha3sum384",
     {"0c63a75b845e4f7d01107d852e4c2485c51a50aaaa94fc61995e71bbee983a2ac3713831264adb47fb6bd1e058d5"
      "f004",
      "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf22837"
      "6d25",
      "fc95934bc7ca5ac00331aa3040ea88928405b059240194dd3087791dca8e6dcb3900869901deca893591df1ca31f"
      "7024",
      "eee9e24d78c1855337983451df97c8ad9eedf256c6334f8e948d252d5e0e76847aa0774ddb90a842190d2c558b4b"
      "8340"}},
    {"sha3sum512",
     {"a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3a"
      "c558f500199d95b6d3e301758586281dcd26",
      "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3"
      "934057340b4cf408d5a56592f8274eec53f0",
      "77fa2a034d1835db126e9992340e85ca7a98b8e71abdb6b23a8c9dd8eb28ec70a16ef6bc0edf18d96f0f4dbcdad3"
      "8634d1f86b3a5b3b572626f0c0834b15200d",
      "3c3a876da14034ab60627c077bb98f7e120a2a5370212dffb3385a18d4f38859ed311d0a9d5141ce9cc5c66ee689"
      "b266a8aa18ace8282a0e0db596c90b0a7b87"}},
};

std::vector<std::string> VectorMessages() {
  // A million bytes is exactly 15625 blocks of 64, so for MD5, SHA-1 and SHA-256 the padding falls
  // in a block of its own.
  return {"", "abc", "abcdbcdecdefdefgefghfghighijhijkijkljklmjklmnklmnolmnopmnopqnopq",
          std::string(1000000, 'a')};
}

// Position in HashNames matters beyond display: StreamingDigest keeps only the index and uses it
// to pick from kAlgorithms, which has to list the algorithms in the same order.
TEST(HashNames, TableOrder) {
  // Fatal on purpose: the loop below indexes kVectors by HashNames positions and would read past
  // its end if the table were shorter.
  ASSERT_EQ(std::size(kVectors), HashNames.size());
  for (size_t i = 0; i < HashNames.size(); ++i) {
    EXPECT_EQ(HashNames[i], kVectors[i].name);
    EXPECT_EQ(FindHashName(kVectors[i].name), static_cast<int>(i));
  }
}

TEST(FindHashName, IsExactAndCaseSensitive) {
  // Near misses: wrong case, a trailing space, a missing or extra suffix, a bare prefix of the
  // sha3sum names, and a plausible name that the table lacks.
  for (const char* miss : {"", "MD5SUM", "md5sum ", "md5", "sha1sum.exe", "sha3sum", "sha224sum"}) {
    EXPECT_EQ(FindHashName(miss), -1) << miss;
  }
}

// Checks 9 algorithms against 4 messages, 36 digests in all. A name paired with the wrong
// algorithm shows up here, which TableOrder alone cannot detect.
TEST(StrHash, PublishedVectors) {
  const auto messages = VectorMessages();
  for (const auto& v : kVectors) {
    for (size_t m = 0; m < messages.size(); ++m) {
      EXPECT_EQ(StrHash(v.name, messages[m]), v.hex[m]) << v.name << " message " << m;
    }
  }
}

TEST(StrHash, DigestsEveryByteUnchanged) {
  // The explicit length 3 keeps the NUL and the "b"; built from the literal alone, the string
  // would end at "a".
  const std::string with_nul("a\0b", 3);
  EXPECT_NE(StrHash("sha256sum", with_nul), StrHash("sha256sum", "ab"));
  EXPECT_NE(StrHash("sha256sum", "abc\n"), StrHash("sha256sum", "abc"));
  // The SHA-2 and SHA-3 rows of the same size are different functions.
  EXPECT_NE(StrHash("sha384sum", "abc"), StrHash("sha3sum384", "abc"));
}

// No caller passes another name; should one, the run stops rather than
// index past the table.
TEST(StrHash, NameOutsideTheTableStopsTheRun) {
  // Written out rather than left to EXPECT_THROW, because the text and exit status carried by the
  // exception are checked too.
  try {
    (void)StrHash("sha224sum", "abc");
    ADD_FAILURE() << "no RunStop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.text(), "multisum: unknown command name\n");
    EXPECT_EQ(stop.status(), 1);
  }
}

TEST(StreamingDigest, EqualsOneShotWhateverTheSplit) {
  std::string data;
  // The cast keeps the low byte. The i / 13 term stops the data repeating every 256 bytes: byte 0
  // is 0, while byte 256 is 1792 + 19 = 1811, which is 19 modulo 256. Blocks that were swapped or
  // fed twice would therefore change the digest.
  for (int i = 0; i < 20000; ++i) data.push_back(static_cast<char>(i * 7 + i / 13));
  for (std::string_view name : HashNames) {
    const std::string want = StrHash(name, data);
    StreamingDigest digest(name);
    // Steps sit just below, at and above the 64-byte block, and just below the 128-byte block of
    // SHA-384 and SHA-512; 20000 hands over everything in one call.
    for (size_t step : {1u, 63u, 64u, 65u, 127u, 8192u, 20000u}) {
      // The same object serves each step, so this also tests that Reset makes a finished digest
      // usable again with nothing left over from the previous round.
      digest.Reset();
      for (size_t pos = 0; pos < data.size(); pos += step) {
        // substr shortens the last piece to what remains: step 8192 gives 8192, 8192 and 3616
        // bytes.
        digest.Update(std::string_view(data).substr(pos, step));
      }
      EXPECT_EQ(digest.FinishHex(), want) << name << " step " << step;
    }
  }
}

TEST(StreamingDigest, CopyKeepsTheStateAtTheTimeOfCopy) {
  // Both use the same name because CopyFrom copies the libcrypto context but not index_; a later
  // Reset goes back to the algorithm the object was constructed with.
  StreamingDigest main("sha3sum256"), snapshot("sha3sum256");
  main.Update("hello");
  snapshot.CopyFrom(main);
  main.Update(" world");
  // The snapshot is finished first, so the next check also shows that finishing a copy leaves the
  // source's running state intact.
  EXPECT_EQ(snapshot.FinishHex(), StrHash("sha3sum256", "hello"));
  EXPECT_EQ(main.FinishHex(), StrHash("sha3sum256", "hello world"));
}

}  // namespace
}  // namespace multisum

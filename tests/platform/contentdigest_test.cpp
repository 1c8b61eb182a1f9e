#include "platform/contentdigest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "support/testutil.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// A digest taken in pieces of any size is the digest of the whole.
TEST(ContentDigestTest, PiecesGiveTheDigestOfTheWhole) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7919 % 251);
  ContentDigest whole;
  whole.Add(bytes.data(), bytes.size());
  // Intents and the moments' records keep digests from run to run, and a
  // later build reads those an earlier one wrote: the value never changes.
  EXPECT_EQ(whole.Value(), 0x574e39766158ee66ull);
  for (const std::size_t piece : {1u, 3u, 31u, 32u, 33u, 100u}) {
    ContentDigest d;
    for (std::size_t at = 0; at < bytes.size(); at += piece) d.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(d.Value(), whole.Value()) << piece;
  }
  // Read from a file, whatever its offset, the same.
  testutil::TempFolder dir;
  const int fd = ::open(testutil::WriteAll(dir.File("bytes"), bytes).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 17, SEEK_SET), 17);
  std::uint64_t size = 0, digest = 0;
  EXPECT_TRUE(DigestOfContent(fd, size, digest));
  ::close(fd);
  EXPECT_EQ(size, bytes.size());
  EXPECT_EQ(digest, whole.Value());
  EXPECT_EQ(DigestOfBytes(bytes), whole.Value());
  // One byte changed, or one more byte, is another digest.
  std::string other = bytes;
  other[500] ^= 1;
  ContentDigest changed, longer;
  changed.Add(other.data(), other.size());
  longer.Add((bytes + '\0').data(), bytes.size() + 1);
  EXPECT_NE(changed.Value(), whole.Value());
  EXPECT_NE(longer.Value(), whole.Value());
}

}  // namespace

}  // namespace KX_TEST_FILE

// The one digest of a file's bytes in the suite: the marks of saves written
// in place, the console runs' intents and records, and the notes of what a
// version's files were made from all take it. Digests are kept in files from
// run to run, so its value for given bytes never changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kx {

// Taken as the bytes stream past: four lanes of eight-byte words, at about
// the speed memory is read. Pieces of any size give the digest of the whole.
class ContentDigest {
 public:
  void Add(const void* data, std::size_t n);
  std::uint64_t Value() const;

 private:
  void Block(const unsigned char* p);
  std::uint64_t lane_[4] = {0x9e3779b185ebca87ull + 0xc2b2ae3d27d4eb4full, 0xc2b2ae3d27d4eb4full, 0,
                            0ull - 0x9e3779b185ebca87ull};
  unsigned char tail_[32] = {};
  std::size_t tailLen_ = 0;
  std::uint64_t total_ = 0;
};

// The length and digest of everything the file open on fd holds, read from
// its start (the offset is left alone); false with errno set on a read error.
bool DigestOfContent(int fd, std::uint64_t& size, std::uint64_t& digest);

// The digest of bytes in memory.
std::uint64_t DigestOfBytes(std::string_view bytes);

}  // namespace kx

/*
 * Computes a 64-bit digest of a byte stream, fed in pieces of any length, for open files and
 * in-memory bytes. Add mixes whole 32-byte blocks into four lanes and keeps the remainder in the
 * tail for the next call. Value folds lanes, total length and tail into the result without
 * changing them, so more data may follow.
 */
#include "platform/contentdigest.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kx {

namespace {

constexpr std::uint64_t kP1 = 0x9e3779b185ebca87ull, kP2 = 0xc2b2ae3d27d4eb4full, kP3 = 0x165667b19e3779f9ull,
                        kP4 = 0x85ebca77c2b2ae63ull, kP5 = 0x27d4eb2f165667c5ull;

// r must stay within 1 to 63: at 0 the right shift would be by 64, which is undefined.
std::uint64_t Rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// memcpy permits unaligned input; the word takes the machine's byte order.
std::uint64_t Word(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

std::uint64_t Round(std::uint64_t acc, std::uint64_t w) { return Rotl(acc + w * kP2, 31) * kP1; }

}  // namespace

void ContentDigest::Block(const unsigned char* p) {
  for (int i = 0; i < 4; ++i) lane_[i] = Round(lane_[i], Word(p + 8 * i));
}

void ContentDigest::Add(const void* data, std::size_t n) {
  auto p = static_cast<const unsigned char*>(data);
  total_ += n;
  // With 20 bytes held, adding 50 takes 12 to complete a block; the loop then mixes 32 and 6
  // remain.
  if (tailLen_ > 0) {
    const std::size_t take = std::min(n, sizeof tail_ - tailLen_);
    std::memcpy(tail_ + tailLen_, p, take);
    tailLen_ += take;
    p += take;
    n -= take;
    if (tailLen_ < sizeof tail_) return;
    Block(tail_);
    tailLen_ = 0;
  }
  // The lanes stay in registers over a run of whole blocks: through the
  // members, every block would store them and load them again.
  std::uint64_t a = lane_[0], b = lane_[1], c = lane_[2], d = lane_[3];
  for (; n >= 32; p += 32, n -= 32) {
    a = Round(a, Word(p));
    b = Round(b, Word(p + 8));
    c = Round(c, Word(p + 16));
    d = Round(d, Word(p + 24));
  }
  lane_[0] = a;
  lane_[1] = b;
  lane_[2] = c;
  lane_[3] = d;
  // An empty string_view may carry a null pointer, which memcpy must not receive.
  if (n > 0) std::memcpy(tail_, p, n);
  tailLen_ = n;
}

std::uint64_t ContentDigest::Value() const {
  std::uint64_t h = Rotl(lane_[0], 1) + Rotl(lane_[1], 7) + Rotl(lane_[2], 12) + Rotl(lane_[3], 18);
  for (const std::uint64_t l : lane_) h = (h ^ Round(0, l)) * kP1 + kP4;
  h += total_;
  std::size_t i = 0;
  // A 13-byte tail gives one word, then five single bytes.
  for (; i + 8 <= tailLen_; i += 8) h = Rotl(h ^ Round(0, Word(tail_ + i)), 27) * kP1 + kP4;
  for (; i < tailLen_; ++i) h = Rotl(h ^ (tail_[i] * kP5), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

// pread leaves the descriptor's own offset alone. On a read error, size and digest keep their old
// values.
bool DigestOfContent(int fd, std::uint64_t& size, std::uint64_t& digest) {
  ContentDigest d;
  std::vector<char> buf(1u << 18);
  off_t at = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buf.data(), buf.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    d.Add(buf.data(), static_cast<std::size_t>(got));
    at += got;
  }
  size = static_cast<std::uint64_t>(at);
  digest = d.Value();
  return true;
}

std::uint64_t DigestOfBytes(std::string_view bytes) {
  ContentDigest d;
  d.Add(bytes.data(), bytes.size());
  return d.Value();
}

}  // namespace kx

// Writes small zip archives byte by byte (stored entries), so that tests can
// make archives that no well-behaved writer would: names with "..", absolute
// names, empty names, symbolic links, names that differ only in case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/testutil.h"

namespace kx::testutil {

// Builds a stored-only zip in memory: each entry's local header, name and data go to the output
// while its central directory record collects in a second string, which is appended at the end
// with the closing record. Names and modes go in exactly as given, unchecked and in the caller's
// order, so duplicates stay too. Writing to disk is a thin step on top of the byte builder.
struct RawZipEntry {
  std::string name;
  std::string data;
  std::uint32_t unixMode = 0100644;  // S_IFLNK | 0777 = 0120777 for a link
};

inline std::uint32_t Crc32(const std::string& s) {
  std::uint32_t c = 0xffffffffu;
  for (unsigned char b : s) {
    c ^= b;
    // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline std::string RawZipBytes(const std::vector<RawZipEntry>& entries,
                               const std::string& comment = "") {
  auto u16 = [](std::string& o, unsigned v) {
    o += static_cast<char>(v & 0xff);
    o += static_cast<char>((v >> 8) & 0xff);
  };
  auto u32 = [&](std::string& o, std::uint32_t v) {
    u16(o, v & 0xffff);
    u16(o, v >> 16);
  };
  // Fixed at 12:00:00 on 15 June 2020, so equal entries give equal bytes on every run.
  const unsigned dosTime = (12u << 11), dosDate = ((2020u - 1980u) << 9) | (6u << 5) | 15u;
  std::string out, central;
  for (const RawZipEntry& e : entries) {
    // Taken before the local header is appended, since the central record must point at that
    // header's first byte.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = Crc32(e.data);
    u32(out, 0x04034b50);
    u16(out, 10);
    u16(out, 0);
    u16(out, 0);
    u16(out, dosTime);
    u16(out, dosDate);
    u32(out, crc);
    u32(out, static_cast<std::uint32_t>(e.data.size()));
    u32(out, static_cast<std::uint32_t>(e.data.size()));
    u16(out, static_cast<unsigned>(e.name.size()));
    u16(out, 0);
    out += e.name + e.data;
    u32(central, 0x02014b50);
    u16(central, (3u << 8) | 20u);  // made by Unix
    u16(central, 10);
    u16(central, 0);
    u16(central, 0);
    u16(central, dosTime);
    u16(central, dosDate);
    u32(central, crc);
    u32(central, static_cast<std::uint32_t>(e.data.size()));
    u32(central, static_cast<std::uint32_t>(e.data.size()));
    u16(central, static_cast<unsigned>(e.name.size()));
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    u16(central, 0);
    // The Unix mode sits in the upper 16 bits: 0120777 becomes 0xA1FF0000, which marks a link.
    u32(central, e.unixMode << 16);
    u32(central, offset);
    central += e.name;
  }
  const std::uint32_t cdOffset = static_cast<std::uint32_t>(out.size());
  out += central;
  u32(out, 0x06054b50);
  u16(out, 0);
  u16(out, 0);
  u16(out, static_cast<unsigned>(entries.size()));
  u16(out, static_cast<unsigned>(entries.size()));
  u32(out, static_cast<std::uint32_t>(central.size()));
  u32(out, cdOffset);
  u16(out, static_cast<unsigned>(comment.size()));
  return out + comment;
}

inline std::string WriteRawZip(const std::string& path, const std::vector<RawZipEntry>& entries,
                               const std::string& comment = "") {
  return WriteAll(path, RawZipBytes(entries, comment));
}

}  // namespace kx::testutil

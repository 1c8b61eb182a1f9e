// Access lists and extended attributes for the tests of what a save keeps:
// made as setfacl and setfattr make them, through the attribute calls, and
// read back as the bytes the system keeps.
#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kx::testutil {

// An access list as the system keeps it (the system.posix_acl_* attribute):
// a version word, then tag, permissions and id per entry, in tag order.
inline std::string AclValue(const std::vector<std::array<unsigned, 3>>& entries) {
  std::string v;
  const auto put = [&](std::uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v += static_cast<char>((x >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  for (const auto& [tag, perm, id] : entries) {
    put(tag, 2);
    put(perm, 2);
    put(id, 4);
  }
  return v;
}

inline constexpr unsigned kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20, kNoId = 0xFFFFFFFF;
inline constexpr unsigned kNobody = 65534;

// What setfacl -m u:nobody:--- makes of a file of mode 640 (asDefault: a
// folder's default list, which a new file in it takes).
inline bool DenyNobody(const std::string& path, bool asDefault = false) {
  const std::string v = AclValue({{kUserObj, 6, kNoId},
                                  {kUser, 0, kNobody},
                                  {kGroupObj, 4, kNoId},
                                  {kMask, asDefault ? 6u : 4u, kNoId},
                                  {kOther, asDefault ? 4u : 0u, kNoId}});
  return ::setxattr(path.c_str(), asDefault ? "system.posix_acl_default" : "system.posix_acl_access", v.data(),
                    v.size(), 0) == 0;
}

// A team's folder as the README's set-up leaves it: setgid, the group team's,
// and a default access list giving the group what the owner has.
inline bool MakeTeamFolder(const std::string& folder, unsigned team) {
  const std::string v = AclValue({{kUserObj, 7, kNoId}, {kGroupObj, 7, kNoId}, {kOther, 5, kNoId}});
  return ::chown(folder.c_str(), ::geteuid(), team) == 0 && ::chmod(folder.c_str(), 02775) == 0 &&
         ::setxattr(folder.c_str(), "system.posix_acl_default", v.data(), v.size(), 0) == 0;
}

inline std::string AccessList(const std::string& path) {
  std::string v(1024, '\0');
  const ssize_t n = ::getxattr(path.c_str(), "system.posix_acl_access", v.data(), v.size());
  return n < 0 ? std::string("<none>") : v.substr(0, static_cast<std::size_t>(n));
}

// The value of the attribute name of path (not following a link), or none.
inline std::optional<std::string> Attr(const std::string& path, const char* name) {
  char buf[4096];
  const ssize_t n = ::lgetxattr(path.c_str(), name, buf, sizeof buf);
  if (n < 0) return std::nullopt;
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace kx::testutil

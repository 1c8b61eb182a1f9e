// The lock file of Morlane's one-copy-per-folder guard, as a later start reads
// it: whatever it holds, the reader never fails hard, and what it accepts
// reads back the same once written again.
#include "fuzz/fuzzkit.h"

#include "foundations/oneinst.h"

namespace kx::fuzz {

void FuzzInstanceOwner(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TInstanceOwner owner;
  if (!ParseInstanceOwner(text, owner)) return;
  if (FormatInstanceOwner(owner) != text)
    Fail("instance_owner", "the reader accepted a text the writer would not write");
  TInstanceOwner again;
  if (!ParseInstanceOwner(FormatInstanceOwner(owner), again) || again.Display != owner.Display ||
      again.DisplayText != owner.DisplayText || again.Pid != owner.Pid || again.User != owner.User)
    Fail("instance_owner", "an owner read back differs from what was written");
}

void SeedInstanceOwner(const std::string& dir) {
  Seed(dir, "xcb", FormatInstanceOwner({"xcb-_1", ":1", 4242, "anna"}));
  Seed(dir, "offscreen", FormatInstanceOwner({"offscreen", "offscreen", 7, "user id 65534"}));
  Seed(dir, "cr-inside-display", std::string("1xcb\r01\n:4962\n221\nanna\n"));
  Seed(dir, "three-lines", std::string("xcb-_1\n:1\n4242\n"));
  Seed(dir, "cut-short", FormatInstanceOwner({"wayland-wayland-0", "wayland-0", 99, "bo"}).substr(0, 20));
}

}  // namespace kx::fuzz

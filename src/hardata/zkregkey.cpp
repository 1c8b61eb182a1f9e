/*
 * Keeps on/off switches as integers under one registry key, with every read going through
 * ReadRegSwitch, whose exists flag lets ZKRegKeyText tell a stored false from a value that is not
 * there.
 */
#include "hardata/zkregkey.h"

#include "platform/registry.h"

#include <cstdint>

namespace kx {

bool ReadRegSwitch(const std::string& name, bool& exists, bool defaultValue) {
    exists = false;
    if (!RegCreateKey(ZKRegKeyPath)) return defaultValue;
    int32_t v = 0;
    if (!RegReadInt(ZKRegKeyPath, name, v)) return defaultValue;
    exists = true;
    // Any nonzero number counts as on, so a stored 2 or -1 reads as true although SetRegSwitch
    // writes 1.
    return v != 0;
}

bool GetRegSwitch(const std::string& name, bool defaultValue) {
    bool exists = false;
    return ReadRegSwitch(name, exists, defaultValue);
}

void SetRegSwitch(const std::string& name, bool value) {
    if (!RegCreateKey(ZKRegKeyPath)) return;
    RegWriteInt(ZKRegKeyPath, name, value ? 1 : 0);
}

bool GetFlashTaskBar() { return GetRegSwitch("FlashTaskBar", false); }

void SetFlashTaskBar(bool value) { SetRegSwitch("FlashTaskBar", value); }

std::string ZKRegKeyText(const std::string& name) {
    bool exists = false;
    bool value = ReadRegSwitch(name, exists, false);
    if (!exists) return "There is no ZKRegKey setting for \"" + name + "\".";
    return "ZKRegKey setting for \"" + name + "\" is " + (value ? "true." : "false.");
}

}  // namespace kx

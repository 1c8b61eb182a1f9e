// Per-user registry: keys and values kept in an ini-layout file, one section per key.
// Key paths such as "\Software\Kaldrex" compare without regard to case; reading never
// creates the file or a key. Values are kept as text; an integer as its decimal text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// $KALDREX_REGISTRY when set, else $XDG_CONFIG_HOME/kaldrex/registry.ini
// (~/.config/kaldrex/registry.ini when XDG_CONFIG_HOME is unset or empty).
std::string RegistryFileName();

// The section name a key path is kept under: leading and trailing "\" dropped,
// "/" taken as "\" and runs of "\" made one ("\Software\Kaldrex" -> "Software\Kaldrex").
std::string RegKeySection(const std::string& key);

// True when the key, or any key below it, is present.
bool RegKeyExists(const std::string& key);
// Makes the key when it is missing (and the registry file and its folder with it).
bool RegCreateKey(const std::string& key);
bool RegValueExists(const std::string& key, const std::string& name);
// Value names of a key, in stored order.
std::vector<std::string> RegValueNames(const std::string& key);

// The Read routines return false, leaving the value alone, when the value is missing
// (or, for integers, is not a number); the Write and Delete routines return false when
// the registry file cannot be written.
bool RegReadString(const std::string& key, const std::string& name, std::string& value);
bool RegWriteString(const std::string& key, const std::string& name, const std::string& value);
// A DWORD value: any 32-bit number, read back as its signed form.
bool RegReadInt(const std::string& key, const std::string& name, int32_t& value);
bool RegWriteInt(const std::string& key, const std::string& name, int32_t value);
// True also when the value was not there.
bool RegDeleteValue(const std::string& key, const std::string& name);
// Deletes the key with its values and every key below it.
bool RegDeleteKey(const std::string& key);

}  // namespace kx

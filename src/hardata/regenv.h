// Environment variables as the process sees them and as they are stored for
// the user (the registry store's \Environment key) and for the machine
// (/etc/environment), and plain registry values. Reading never creates a key.
#pragma once

#include <string>

namespace kx {

enum class RegRoot { CurrentUser, LocalMachine };

// The process's variable; def when it is unset or longer than maxLen characters.
// (The package-folder unit reads with 8095, the folder search with 2048.)
void GetEnvVarMax(const std::string& name, const std::string& def, std::string& value,
                  std::size_t maxLen);

// True when the key could be read (a missing key reads as empty, and is not
// created); value is the stored text, empty when the value does not exist,
// variable references unexpanded. False with err when the store cannot be read.
// Keys of the machine are kept in the store under "HKEY_LOCAL_MACHINE\<key>".
bool ReadRegString(RegRoot root, const std::string& keyPath, const std::string& valueName,
                   std::string& err, std::string& value);
// As ReadRegString; 0 when the value does not exist or is no number.
bool ReadRegInteger(RegRoot root, const std::string& keyPath, const std::string& valueName,
                    std::string& err, int& value);

inline constexpr const char* kUserEnvironmentKey = "\\Environment";
inline constexpr const char* kSystemEnvironmentFile = "/etc/environment";

// The user's stored variable (the store's \Environment key); empty when not set.
bool ReadUserEnvVar(const std::string& name, std::string& value, std::string& err);
// The machine's stored variable, from /etc/environment; empty when not set or
// when the file does not exist; false with err when it exists but cannot be read.
bool ReadSystemEnvVar(const std::string& name, std::string& value, std::string& err);
// The same from a file of NAME=value lines ('#' comments, optional "export "
// and one pair of enclosing quotes); names compare without regard to case, an
// exact match winning.
bool ReadEnvironmentFileVar(const std::string& fileName, const std::string& name,
                            std::string& value, std::string& err);
// kind 1: the machine's stored value; any other kind: the user's.
bool ReadRegEnvVar(int kind, const std::string& name, std::string& value, std::string& err);
// The stored search path ("Path"; "PATH" in /etc/environment), kind as above.
bool ReadRegPath(int kind, std::string& value, std::string& err);

}  // namespace kx

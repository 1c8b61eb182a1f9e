/*
 * Looks up settings from three sources: the process environment, the registry store and a text
 * file of NAME=value lines. The lookups that can fail return false with a message in err only when
 * the source itself cannot be read. A name that is not there is a success that leaves the result
 * empty or zero, so callers cannot tell it from a stored empty or zero value. User variables go
 * through the registry path, system variables through the file parser.
 */
#include "hardata/regenv.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/inifile.h"
#include "platform/readfile.h"
#include "platform/registry.h"
#include "platform/textutil.h"

namespace kx {

namespace {

std::string StoreKey(RegRoot root, const std::string& keyPath) {
  if (root == RegRoot::LocalMachine) return "HKEY_LOCAL_MACHINE\\" + RegKeySection(keyPath);
  return keyPath;
}

// The store must be readable; a missing store is an empty one.
bool StoreReadable(std::string& err) {
  IniFile ini(RegistryFileName());
  if (ini.LoadFailed()) {
    err = "Cannot read the registry file " + RegistryFileName();
    return false;
  }
  return true;
}

std::string TrimWs(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

// A value longer than maxLen is replaced whole by def, not cut: with maxLen 3, "abc" is kept and
// "abcd" gives def. A variable that is set but empty gives the empty text, not def.
void GetEnvVarMax(const std::string& name, const std::string& def, std::string& value,
                  std::size_t maxLen) {
  const char* v = std::getenv(name.c_str());
  if (!v) {
    value = def;
    return;
  }
  std::string s(v);
  value = s.size() > maxLen ? def : s;
}

bool ReadRegString(RegRoot root, const std::string& keyPath, const std::string& valueName,
                   std::string& err, std::string& value) {
  value.clear();
  if (!StoreReadable(err)) return false;
  std::string v;
  if (RegReadString(StoreKey(root, keyPath), valueName, v)) value = v;
  return true;
}

bool ReadRegInteger(RegRoot root, const std::string& keyPath, const std::string& valueName,
                    std::string& err, int& value) {
  value = 0;
  if (!StoreReadable(err)) return false;
  int32_t v = 0;
  if (RegReadInt(StoreKey(root, keyPath), valueName, v)) value = v;
  return true;
}

bool ReadUserEnvVar(const std::string& name, std::string& value, std::string& err) {
  return ReadRegString(RegRoot::CurrentUser, kUserEnvironmentKey, name, err, value);
}

bool ReadEnvironmentFileVar(const std::string& fileName, const std::string& name,
                            std::string& value, std::string& err) {
  value.clear();
  std::error_code ec;
  // A missing file holds no variables; one that exists but cannot be read is an error.
  if (!std::filesystem::exists(fileName, ec) && !ec) return true;
  std::string bytes;
  // An existence check that itself failed also arrives here, so it ends as a read error unless the
  // file can be read after all.
  if (std::filesystem::is_directory(fileName, ec) || !ReadWholeFile(fileName, bytes)) {
    err = "Cannot read " + fileName;
    return false;
  }
  std::istringstream in(bytes);
  bool exact = false, found = false;
  for (std::string line; std::getline(in, line);) {
    std::string t = TrimWs(line);
    if (t.empty() || t[0] == '#') continue;
    if (t.rfind("export ", 0) == 0) t = TrimWs(t.substr(7));
    // The first "=" splits the line, so A=b=c gives the value b=c.
    std::size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string key = TrimWs(t.substr(0, eq));
    if (!SameTextAscii(key, name)) continue;
    std::string v = TrimWs(t.substr(eq + 1));
    // Only one matching outer pair is removed; the size test keeps a lone quote character as the
    // value.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    bool isExact = key == name;
    // The first match in any case is held until an exact-case one replaces it; after that nothing
    // does. Looking up Path in path=/a, PATH=/b, Path=/c gives /c.
    if (!found || (isExact && !exact)) {
      value = v;
      found = true;
      exact = isExact;
    }
  }
  return true;
}

bool ReadSystemEnvVar(const std::string& name, std::string& value, std::string& err) {
  return ReadEnvironmentFileVar(kSystemEnvironmentFile, name, value, err);
}

// Kind 1 means the system file; every other number reads the user's variables.
bool ReadRegEnvVar(int kind, const std::string& name, std::string& value, std::string& err) {
  if (kind == 1) return ReadSystemEnvVar(name, value, err);
  return ReadUserEnvVar(name, value, err);
}

bool ReadRegPath(int kind, std::string& value, std::string& err) {
  return ReadRegEnvVar(kind, "Path", value, err);
}

}  // namespace kx

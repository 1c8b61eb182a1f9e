/*
 * Keeps registry keys as sections of an ini file and works on that file afresh in each call, with
 * nothing held in memory between calls. Key paths are first brought to one form, then matched
 * without regard to case against the stored sections. Reads load the file without taking the lock,
 * while changes go through one routine that locks, loads, edits and writes back. Integers travel
 * as text through the string functions.
 */
#include "platform/registry.h"

#include "platform/inifile.h"
#include "platform/newentry.h"
#include "platform/textutil.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

// An unset variable comes back as empty text, so callers treat unset and empty alike.
std::string EnvOr(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string ParentFolder(const std::string& path) {
    size_t p = path.find_last_of('/');
    if (p == std::string::npos) return ".";
    return p == 0 ? "/" : path.substr(0, p);
}

bool MakeFolders(const std::string& folder) {
    if (folder.empty()) return false;
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    std::string parent = ParentFolder(folder);
    // Parents are made first: for "a/b/c" the calls go down to "a/b", "a" and ".". "/" and "." are
    // their own parents, which ends the recursion.
    if (parent != folder && !MakeFolders(parent)) return false;
    std::string err;
    return CreateFolder(folder, err, NewEntry::Private);
}

// Loads the registry, lets change() alter it and writes it back when anything changed.
template <class F>
bool ChangeRegistry(F change) {
    std::string file = RegistryFileName();
    if (!MakeFolders(ParentFolder(file))) return false;
    // Serialises read-modify-write cycles of processes sharing the file.
    IniFileLock lock(file);
    IniFile ini(file);
    // A file that could not be loaded is never written back, so an incomplete copy cannot replace
    // it.
    if (ini.LoadFailed()) return false;
    if (!change(ini)) return false;
    // A change that altered nothing counts as success and leaves the file untouched.
    if (!ini.Modified()) return true;
    std::string err;
    return ini.UpdateFile(err);
}

bool ParseDword(const std::string& text, int32_t& out) {
    std::string t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
    size_t b = 0;
    while (b < t.size() && (t[b] == ' ' || t[b] == '\t')) ++b;
    t = t.substr(b);
    if (t.empty()) return false;
    bool neg = t[0] == '-';
    size_t p = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    int base = 10;
    // A digit must follow the prefix: a bare "0x" stays decimal, stops at the "x" and is refused
    // below.
    if (t.size() > p + 2 && t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X')) {
        base = 16;
        p += 2;
    }
    unsigned long long u = 0;
    auto [ptr, ec] = std::from_chars(t.data() + p, t.data() + t.size(), u, base);
    // The whole text must be used up, so "12abc" fails, as does a lone sign; from_chars takes no
    // sign for an unsigned type, which refuses "--5".
    if (p >= t.size() || ec != std::errc() || ptr != t.data() + t.size()) return false;
    if (neg) {
        // The magnitude may be one more than the positive limit, as -2147483648 is a valid value;
        // negating it as long long does not overflow.
        if (u > 2147483648ULL) return false;
        out = static_cast<int32_t>(-static_cast<long long>(u));
    } else {
        // a DWORD written by another tool may be above the signed range
        if (u > 4294967295ULL) return false;
        // The bits are kept: 4294967295 and 0xFFFFFFFF both become -1.
        out = static_cast<int32_t>(static_cast<uint32_t>(u));
    }
    return true;
}

// Only the stored name is normalised here; sec must already have been through RegKeySection.
bool SameKey(const std::string& storedSection, const std::string& sec) {
    return SameTextAscii(RegKeySection(storedSection), sec);
}

// The section a key is kept under: the stored one when the file spells it another way
// ("[\\Software\\Kaldrex]" written by hand), else the key's own form.
std::string SectionFor(const IniFile& ini, const std::string& key) {
    std::string sec = RegKeySection(key);
    for (const std::string& s : ini.ReadSections())
        if (SameKey(s, sec)) return s;
    return sec;
}

}  // namespace

std::string RegistryFileName() {
    std::string over = EnvOr("KALDREX_REGISTRY");
    if (!over.empty()) return over;
    std::string base = EnvOr("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::string home = EnvOr("HOME");
        if (home.empty())
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
        base = home + "/.config";
    }
    return base + "/kaldrex/registry.ini";
}

std::string RegKeySection(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '/') c = '\\';
        // One test drops both leading and repeated separators, so at most one is left at the end
        // for the loop below. A key made only of separators comes out empty.
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

bool RegKeyExists(const std::string& key) {
    std::string sec = RegKeySection(key);
    if (sec.empty()) return false;
    IniFile ini(RegistryFileName());
    for (const std::string& s : ini.ReadSections()) {
        std::string norm = RegKeySection(s);
        if (SameKey(s, sec)) return true;
        // The separator must come right after the prefix: "Software\Kaldrex\Recent" lies below
        // "Software\Kaldrex", but "Software\KaldrexOld" does not.
        if (norm.size() > sec.size() && norm[sec.size()] == '\\' &&
            SameTextAscii(norm.substr(0, sec.size()), sec))
            return true;
    }
    return false;
}

bool RegCreateKey(const std::string& key) {
    std::string sec = RegKeySection(key);
    if (sec.empty()) return false;
    // A key that is present only through a deeper section counts as existing, so it gets no
    // section of its own.
    if (RegKeyExists(key)) return true;
    return ChangeRegistry([&](IniFile& ini) { return ini.AddSection(sec); });
}

bool RegValueExists(const std::string& key, const std::string& name) {
    IniFile ini(RegistryFileName());
    return ini.ValueExists(SectionFor(ini, key), name);
}

std::vector<std::string> RegValueNames(const std::string& key) {
    IniFile ini(RegistryFileName());
    return ini.ReadSection(SectionFor(ini, key));
}

bool RegReadString(const std::string& key, const std::string& name, std::string& value) {
    IniFile ini(RegistryFileName());
    std::string sec = SectionFor(ini, key);
    // Checked first so that a missing value is told from one stored as empty text, and value stays
    // as it was.
    if (!ini.ValueExists(sec, name)) return false;
    value = ini.ReadString(sec, name, "");
    return true;
}

bool RegWriteString(const std::string& key, const std::string& name, const std::string& value) {
    if (RegKeySection(key).empty()) return false;
    return ChangeRegistry([&](IniFile& ini) { return ini.WriteString(SectionFor(ini, key), name, value); });
}

bool RegReadInt(const std::string& key, const std::string& name, int32_t& value) {
    std::string text;
    if (!RegReadString(key, name, text)) return false;
    int32_t v = 0;
    if (!ParseDword(text, v)) return false;
    value = v;
    return true;
}

bool RegWriteInt(const std::string& key, const std::string& name, int32_t value) {
    return RegWriteString(key, name, std::to_string(value));
}

bool RegDeleteValue(const std::string& key, const std::string& name) {
    if (!RegValueExists(key, name)) return true;
    return ChangeRegistry([&](IniFile& ini) {
        // The section is looked up again in the copy loaded under the lock, as the check above
        // used a separate, earlier load.
        ini.DeleteKey(SectionFor(ini, key), name);
        return true;
    });
}

bool RegDeleteKey(const std::string& key) {
    std::string sec = RegKeySection(key);
    if (sec.empty()) return false;
    if (!RegKeyExists(key)) return true;
    return ChangeRegistry([&](IniFile& ini) {
        // The loop goes on after a match, since subkeys and other spellings of the same key are
        // sections of their own; each is erased under its stored spelling.
        for (const std::string& s : ini.ReadSections()) {
            std::string norm = RegKeySection(s);
            if (SameKey(s, sec) ||
                (norm.size() > sec.size() && norm[sec.size()] == '\\' &&
                 SameTextAscii(norm.substr(0, sec.size()), sec)))
                ini.EraseSection(s);
        }
        return true;
    });
}

}  // namespace kx

/*
 * Holds an ini file in memory as sections of lines, keeping the text of unchanged lines so that a
 * save gives back comments and unknown lines. Reading goes through LoadFromText, which splits the
 * text, and saving through ToText, which joins it again. The writers edit the lines and also log
 * what they did in changes_. UpdateFile takes the file's lock, reads the file afresh, replays that
 * log on it and replaces the file if the bytes differ. The locks are counted per process in one
 * map behind a mutex, so a caller may already hold the lock when UpdateFile takes it.
 */
#include "platform/inifile.h"
#include "platform/readfile.h"
#include "platform/textutil.h"
#include "platform/userfile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {


bool IniBlank(char c) { return c == ' ' || c == '\t'; }

// Strips spaces and tabs only; a CR or other control character stays. A text of blanks alone gives
// an empty string, as the second loop stops at b.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IniBlank(s[b])) ++b;
    while (e > b && IniBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Values are trimmed on reading and lose one pair of surrounding quotes, as Windows
// reads them; a value that would change under that rule is written inside double quotes.
std::string DecodeValue(const std::string& raw) {
    std::string v = Trim(raw);
    // The size check keeps a lone quote character, which is its own front and back, as a value.
    // Quotes that do not match, as in "abc', stay too.
    if (v.size() >= 2 && IsQuote(v.front()) && v.front() == v.back()) return v.substr(1, v.size() - 2);
    return v;
}

// The inverse of DecodeValue: decoding the result gives v again. A value already in quotes gets a
// second pair, so "a" is written ""a"" and loses just the outer pair on reading.
std::string EncodeValue(const std::string& v) {
    // Returned early because front() and back() need at least one character.
    if (v.empty()) return v;
    bool needQuotes = IniBlank(v.front()) || IniBlank(v.back()) ||
                      (v.size() >= 2 && IsQuote(v.front()) && v.front() == v.back());
    return needQuotes ? "\"" + v + "\"" : v;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Takes the whole text or nothing: trailing characters, a bare sign or a value outside 64 bits
// give false, and out is then left as it was. "-0x10" gives -16 and "$1F" gives 31.
bool ParseInt64(const std::string& text, long long& out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    bool neg = false;
    size_t p = 0;
    if (t[0] == '+' || t[0] == '-') {
        neg = t[0] == '-';
        p = 1;
    }
    int base = 10;
    // from_chars does not accept a base prefix itself, so it is stepped over here. At least one
    // character must follow it: "0x" alone stays decimal, stops at the x and is refused.
    if (t.size() > p + 2 && t[p] == '0' && (t[p + 1] == 'x' || t[p + 1] == 'X')) {
        base = 16;
        p += 2;
    } else if (t.size() > p + 1 && t[p] == '$') {
        base = 16;
        p += 1;
    }
    if (p >= t.size()) return false;
    // Parsed unsigned, so a second sign as in "+-5" is refused, and so that the magnitude of
    // LLONG_MIN, one more than LLONG_MAX, fits before the sign is applied.
    unsigned long long u = 0;
    auto [ptr, ec] = std::from_chars(t.data() + p, t.data() + t.size(), u, base);
    if (ec != std::errc() || ptr != t.data() + t.size()) return false;
    if (neg) {
        if (u > static_cast<unsigned long long>(LLONG_MAX) + 1ULL) return false;
        // Negated while unsigned, since negating LLONG_MIN's magnitude as a signed value would
        // overflow.
        out = static_cast<long long>(0ULL - u);
    } else {
        if (u > static_cast<unsigned long long>(LLONG_MAX)) return false;
        out = static_cast<long long>(u);
    }
    return true;
}

// A "]" inside the name would end it early when the header is read back, and a line break would
// split the header in two.
bool ValidSectionName(const std::string& s) {
    return !Trim(s).empty() && !HasLineBreak(s) && s.find(']') == std::string::npos;
}

// Whether the plain file at path (links followed) holds exactly text.
bool SameBytesOnDisk(const std::string& path, const std::string& text) {
    struct stat st {};
    // The size is compared first, so a file of another length is not read at all.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != static_cast<off_t>(text.size()))
        return false;
    std::string bytes;
    return ReadWholeFile(path, bytes) && bytes == text;
}

// Refuses names that LoadFromText would read back as something else: a leading "[" makes a header,
// ";" or "#" a comment, and an "=" would end the key early.
bool ValidKeyName(const std::string& k) {
    std::string t = Trim(k);
    return !t.empty() && !HasLineBreak(k) && k.find('=') == std::string::npos && t[0] != '[' &&
           t[0] != ';' && t[0] != '#';
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const std::string& data, std::string& err) {
    // The door's message names the file as the caller knows it.
    return WriteUserFileBytes(path, data, err);
}

namespace {
// Locks this process holds, by file, with how many holders.
std::mutex& HeldMutex() {
    static std::mutex m;
    return m;
}
// The descriptor is kept here and not just in the object that opened it, because the holder
// released last may be another one.
std::map<std::string, std::pair<int, int>>& Held() {  // file -> (fd, count)
    static std::map<std::string, std::pair<int, int>> held;
    return held;
}
}  // namespace

// A second holder in this process only raises the count: flock belongs to the open file, so
// locking a second descriptor would wait for the first for ever. Holders are matched by the path
// as spelled, so nested ones must pass the same string. The mutex stays held while flock waits,
// which makes other threads wait here as well.
KX_DOOR_FUNCTION("the settings files' lock file")
IniFileLock::IniFileLock(const std::string& file) : key_(file + ".lock") {
    std::lock_guard<std::mutex> g(HeldMutex());
    auto it = Held().find(key_);
    if (it != Held().end()) {
        ++it->second.second;
        return;
    }
    // The last holder removes the lock file. One who opened it before that and
    // locks it after holds a lock nobody else sees: it takes the lock again.
    for (;;) {
        fd_ = open(key_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Compares the file that is locked with the one now under the name. If the last holder
        // unlinked it in between, device or inode differ or the name is gone, and the loop opens
        // the name anew.
        struct stat held {}, named {};
        if (fstat(fd_, &held) != 0) break;  // cannot tell: keep what we hold
        if (stat(key_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            break;
        close(fd_);
    }
    Held()[key_] = {fd_, 1};
}
KX_DOOR_END

IniFileLock::~IniFileLock() {
    std::lock_guard<std::mutex> g(HeldMutex());
    auto it = Held().find(key_);
    if (it == Held().end()) return;
    if (--it->second.second > 0) return;
    // Removed while still locked, so no one can lock the name in between.
    unlink(key_.c_str());
    // Closes the descriptor from the map, not fd_, which is -1 in an object that only raised the
    // count. Closing it releases the flock.
    close(it->second.first);
    Held().erase(it);
}

// The order of the log matters: an erase followed by a write must be replayed in that order.
void IniFile::Record(Change c) { changes_.push_back(std::move(c)); }

// The error text is dropped here; a caller learns of a failed load from LoadFailed().
IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName)) {
    std::string err;
    Reload(err);
}

bool IniFile::Reload(std::string& err) {
    sections_.clear();
    changes_.clear();
    wholesale_ = false;
    modified_ = false;
    loadFailed_ = false;
    bom_ = false;
    if (fileName_.empty()) return true;
    struct stat st {};
    // Only a name that does not exist counts as an empty file. After any other stat failure st is
    // still all zero, so the test for a regular file below fails and the load is marked as failed.
    if (stat(fileName_.c_str(), &st) != 0 && errno == ENOENT) return true;
    const ReadStream in(S_ISREG(st.st_mode) ? OpenStreamToRead(fileName_) : nullptr);
    if (!in) {
        loadFailed_ = true;
        err = "Cannot open file " + fileName_;
        return false;
    }
    std::string bytes;
    if (!ReadRest(in.get(), bytes)) {
        loadFailed_ = true;
        err = "Cannot read file " + fileName_;
        return false;
    }
    LoadFromText(bytes);
    // LoadFromText marks its text as wholesale; text that came from the file itself must not be,
    // or a save would overwrite what others wrote since instead of replaying changes.
    wholesale_ = false;
    return true;
}

void IniFile::LoadFromText(const std::string& text) {
    sections_.clear();
    changes_.clear();
    wholesale_ = true;
    modified_ = false;
    // It has no header, so lookups by name pass over it, and it ensures that sections_.back()
    // exists for the lines that follow.
    sections_.push_back(Section{});  // lines before the first section
    // a byte-order mark from an editor is kept but must not hide the first section
    bom_ = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    size_t pos = bom_ ? 3 : 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = (nl == std::string::npos) ? text.size() : nl + 1;
        // No CR before the line end is part of the line ("a\r\r\n" too): one that
        // stayed would turn into a line end on the next save.
        while (!line.empty() && line.back() == '\r') line.pop_back();

        std::string t = Trim(line);
        if (!t.empty() && t[0] == '[') {
            Section s;
            s.hasHeader = true;
            // Without a "]" the rest of the line is the name. Whatever follows the bracket stays
            // in headerText: "[a] ; x" is named "a" and is saved whole.
            size_t close = t.find(']');
            s.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            s.headerText = line;
            sections_.push_back(std::move(s));
            continue;
        }
        Line l;
        l.text = line;
        // The first "=" divides key and value, so "a=b=c" is key "a" with value "b=c". Lines that
        // are no entry are kept as text alone.
        size_t eq = line.find('=');
        if (!t.empty() && t[0] != ';' && t[0] != '#' && eq != std::string::npos) {
            std::string key = Trim(line.substr(0, eq));
            if (!key.empty()) {
                l.isEntry = true;
                l.key = key;
                l.value = DecodeValue(line.substr(eq + 1));
            }
        }
        sections_.back().lines.push_back(std::move(l));
    }
}

// Each line gets a line end, so a file whose last line had none gains one when it is rewritten.
std::string IniFile::ToText() const {
    std::string out = bom_ ? "\xEF\xBB\xBF" : "";
    for (const Section& s : sections_) {
        if (s.hasHeader) out += s.headerText + "\n";
        for (const Line& l : s.lines) out += l.text + "\n";
    }
    return out;
}

// The first section of the name wins; keys in a later one of the same name are not found by the
// lookups. The pointer goes into sections_ and is good only until that vector changes.
IniFile::Section* IniFile::FindSection(const std::string& section) {
    std::string name = Trim(section);
    for (Section& s : sections_)
        if (s.hasHeader && SameTextAscii(s.name, name)) return &s;
    return nullptr;
}

// Shares the one search; the cast is harmless because the search alters nothing.
const IniFile::Section* IniFile::FindSection(const std::string& section) const {
    return const_cast<IniFile*>(this)->FindSection(section);
}

IniFile::Line* IniFile::FindLine(Section& s, const std::string& key) {
    std::string name = Trim(key);
    for (Line& l : s.lines)
        if (l.isEntry && SameTextAscii(l.key, name)) return &l;
    return nullptr;
}

const IniFile::Line* IniFile::FindLine(const Section& s, const std::string& key) {
    return FindLine(const_cast<Section&>(s), key);
}

bool IniFile::SectionExists(const std::string& section) const { return FindSection(section) != nullptr; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    const Section* s = FindSection(section);
    return s && FindLine(*s, key);
}

std::vector<std::string> IniFile::ReadSections() const {
    std::vector<std::string> out;
    for (const Section& s : sections_)
        if (s.hasHeader) out.push_back(s.name);
    return out;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const Line& l : s->lines)
            if (l.isEntry) out.push_back(l.key);
    return out;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    const Section* s = FindSection(section);
    const Line* l = s ? FindLine(*s, key) : nullptr;
    return l ? l->value : def;
}

long long IniFile::ReadInt64(const std::string& section, const std::string& key, long long def) const {
    const Section* s = FindSection(section);
    const Line* l = s ? FindLine(*s, key) : nullptr;
    long long v = 0;
    return (l && ParseInt64(l->value, v)) ? v : def;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    long long v = ReadInt64(section, key, def);
    // A number too large for int gives def and is not clamped: 3000000000 reads as def.
    return (v < INT_MIN || v > INT_MAX) ? def : static_cast<int>(v);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    // The default travels as 1 or 0, so a text such as "yes", which is no integer, comes back as
    // def.
    return ReadInt64(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
    const Section* s = FindSection(section);
    const Line* l = s ? FindLine(*s, key) : nullptr;
    if (!l) return def;
    std::string t = Trim(l->value);
    // Commas are all turned into points, so "1,5" reads as 1.5, but "1,234.5" becomes "1.234.5",
    // is not consumed to its end and gives def.
    for (char& c : t)
        if (c == ',') c = '.';
    // from_chars does not accept a leading plus.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    double v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return def;
    return v;
}

bool IniFile::AddSection(const std::string& section) {
    if (!ValidSectionName(section)) return false;
    if (FindSection(section)) return true;
    // keep a blank line between sections, as a hand-written file would have
    for (auto it = sections_.rbegin(); it != sections_.rend(); ++it) {
        // An empty part before the first header is skipped, so that a new file does not start with
        // a blank line.
        if (!it->hasHeader && it->lines.empty()) continue;
        if (it->lines.empty() || !Trim(it->lines.back().text).empty()) it->lines.push_back(Line{});
        break;
    }
    Section s;
    s.hasHeader = true;
    s.name = Trim(section);
    s.headerText = "[" + s.name + "]";
    sections_.push_back(std::move(s));
    modified_ = true;
    Record({Change::Add, section, {}, {}});
    return true;
}

// Everything is checked before AddSection runs, so a refused key or value does not leave a new
// empty section behind.
bool IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (!ValidSectionName(section) || !ValidKeyName(key) || HasLineBreak(value)) return false;
    if (!AddSection(section)) return false;
    // Looked up after AddSection, which may have grown sections_ and moved its elements.
    Section* s = FindSection(section);
    if (Line* l = FindLine(*s, key)) {
        // Writing the value already held logs nothing, so it causes no save by itself. A changed
        // entry is rebuilt as key=value with the key's old spelling, and blanks around the "=" go.
        if (l->value != value) {
            l->value = value;
            l->text = l->key + "=" + EncodeValue(value);
            modified_ = true;
            Record({Change::Write, section, key, value});
        }
        return true;
    }
    Line l;
    l.isEntry = true;
    l.key = Trim(key);
    l.value = value;
    l.text = l.key + "=" + EncodeValue(value);
    // after the section's last non-blank line, so blank separators stay at its end
    size_t at = s->lines.size();
    while (at > 0 && Trim(s->lines[at - 1].text).empty()) --at;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(l));
    modified_ = true;
    Record({Change::Write, section, key, value});
    return true;
}

bool IniFile::WriteInteger(const std::string& section, const std::string& key, long long value) {
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
    char buf[64];
    // Gives the shortest text that reads back as the same double, with a point whatever the
    // locale.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return false;
    return WriteString(section, key, std::string(buf, ptr));
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    Section* s = FindSection(section);
    if (!s) return;
    std::string name = Trim(key);
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (it->isEntry && SameTextAscii(it->key, name)) {
            // Removes the first match only, so a duplicate further down becomes the value that is
            // read. The return is needed as well, since erase makes the iterator invalid.
            s->lines.erase(it);
            modified_ = true;
            Record({Change::Delete, section, key, {}});
            return;
        }
    }
}

void IniFile::EraseSection(const std::string& section) {
    std::string name = Trim(section);
    for (auto it = sections_.begin(); it != sections_.end();) {
        if (it->hasHeader && SameTextAscii(it->name, name)) {
            it = sections_.erase(it);
            modified_ = true;
            // Several sections of one name are logged as a single erase, as replaying it removes
            // all of that name.
            if (changes_.empty() || changes_.back().kind != Change::Erase || changes_.back().section != section)
                Record({Change::Erase, section, {}, {}});
        } else {
            ++it;
        }
    }
}

bool IniFile::UpdateFile(std::string& err) {
    if (fileName_.empty()) {
        err = "Blank File Name";
        return false;
    }
    // Nothing changed, nothing written: a settings file shared with others
    // (another user's, a read-only one) stays as it is, and nothing is said.
    if (!wholesale_ && changes_.empty()) {
        modified_ = false;
        return true;
    }
    // Comes after the test for no changes, so an object whose file could not be read still reports
    // success when it has nothing to save.
    if (loadFailed_) {
        err = "Cannot read file " + fileName_ + " so it is not overwritten";
        return false;
    }
    // Held until the function returns, so that the fresh read, the comparison and the replacement
    // are one step to others who take this lock.
    IniFileLock lock(fileName_);
    if (!wholesale_) {
        // What others saved since this object read the file, with this object's
        // own changes on top.
        IniFile current(fileName_);
        if (current.LoadFailed()) {
            err = "Cannot read file " + fileName_ + " so it is not overwritten";
            return false;
        }
        // Replayed by name and not by position, so it works however the file was rearranged
        // meanwhile. A write adds its section again if another program removed it.
        for (const Change& c : changes_) {
            switch (c.kind) {
                case Change::Add: current.AddSection(c.section); break;
                case Change::Write: current.WriteString(c.section, c.key, c.value); break;
                case Change::Delete: current.DeleteKey(c.section, c.key); break;
                case Change::Erase: current.EraseSection(c.section); break;
            }
        }
        bom_ = current.bom_ || bom_;
        // From here on this object also shows what others have saved, even if the write below
        // fails.
        sections_ = std::move(current.sections_);
    }
    const std::string text = ToText();
    // Changes that end where the file already is (a value set and set back, a
    // list written again as it was) leave the file alone too.
    if (!SameBytesOnDisk(fileName_, text) && !ReplaceFileContents(fileName_, text, err)) return false;
    // The log is cleared only after success; a failed save keeps it, and the next call replays it
    // on a fresh read.
    changes_.clear();
    wholesale_ = false;
    modified_ = false;
    return true;
}

}  // namespace kx

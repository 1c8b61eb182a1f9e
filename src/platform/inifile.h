// Ini-layout settings file: sections, key=value lines and ';' comments, looked up
// without regard to case; unknown lines and the order of everything survive a save.
// Changes stay in memory until UpdateFile writes them.
#pragma once

#include <string>
#include <vector>

namespace kx {

class IniFile {
public:
    IniFile() = default;
    // Loads the file when it exists; a missing file is an empty one. Never creates it.
    explicit IniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }
    // Drops what is held and reads the file again. A missing file gives an empty one
    // and true; a file that exists but cannot be read gives false, and the object then
    // refuses to save (so that an unreadable file is never overwritten with nothing).
    bool Reload(std::string& err);
    bool LoadFailed() const { return loadFailed_; }
    // Replaces the content with the given text (LF or CR LF lines) without touching the file.
    void LoadFromText(const std::string& text);
    std::string ToText() const;

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Section names in file order, as spelled in the file.
    std::vector<std::string> ReadSections() const;
    // Key names of one section in file order, as spelled in the file.
    std::vector<std::string> ReadSection(const std::string& section) const;

    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& def) const;
    // Decimal with optional sign, or hexadecimal after "0x" or "$"; anything else gives def.
    long long ReadInt64(const std::string& section, const std::string& key, long long def) const;
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // A stored integer other than 0 is true; a text that is no integer gives def.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    // Reads "." (or ",") as the decimal mark whatever the locale.
    double ReadFloat(const std::string& section, const std::string& key, double def) const;

    // The writers return false (and change nothing) for a section or key that cannot be
    // written as one line of an ini file (empty, line breaks, "]" in a section, "=" in a key)
    // or a value holding a line break.
    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool WriteInteger(const std::string& section, const std::string& key, long long value);
    bool WriteBool(const std::string& section, const std::string& key, bool value);
    bool WriteFloat(const std::string& section, const std::string& key, double value);
    // Adds an empty section when it is not there yet.
    bool AddSection(const std::string& section);

    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

    bool Modified() const { return modified_; }
    // Writes the content to a new file beside the old one and renames it over it;
    // the folder must exist. Writes LF line ends. Under the file's lock (the one
    // the registry store takes) the file is read again and only the changes made
    // through this object since it was loaded are applied to what is there, so
    // programs saving one file at once keep each other's keys. Content given by
    // LoadFromText is written as it is. Without changes, or when the result is
    // the file's bytes already, nothing is written (the file keeps its inode and
    // date) and the save succeeds.
    bool UpdateFile(std::string& err);

private:
    struct Line {
        std::string text;   // the line as read (no line end) or as rebuilt after a change
        bool isEntry = false;
        std::string key;    // trimmed, as spelled
        std::string value;  // decoded
    };
    struct Section {
        bool hasHeader = false;
        std::string name;
        std::string headerText;
        std::vector<Line> lines;
    };

    Section* FindSection(const std::string& section);
    const Section* FindSection(const std::string& section) const;
    static const Line* FindLine(const Section& s, const std::string& key);
    static Line* FindLine(Section& s, const std::string& key);

    // Changes since the last load, replayed on the file's current content at a save.
    struct Change {
        enum Kind { Add, Write, Delete, Erase } kind;
        std::string section, key, value;
    };
    void Record(Change c);

    std::string fileName_;
    std::vector<Section> sections_;
    std::vector<Change> changes_;
    bool wholesale_ = false;  // content set by LoadFromText: written as it is
    bool loadFailed_ = false;
    bool modified_ = false;
    bool bom_ = false;
};

using TIniFile = IniFile;

// The exclusive lock of a shared settings file, held on "<file>.lock" (the file
// itself is replaced by renaming), which is removed when the lock is released.
// A process already holding it takes it again at no cost, so a caller may hold
// it around a save that takes it too.
class IniFileLock {
public:
    explicit IniFileLock(const std::string& file);
    ~IniFileLock();
    IniFileLock(const IniFileLock&) = delete;
    IniFileLock& operator=(const IniFileLock&) = delete;

private:
    std::string key_;
    int fd_ = -1;
};


// Writes data as the file at path through the user's-file door (userfile.h):
// a link is followed, so the link stays; the old file's permission bits kept.
bool ReplaceFileContents(const std::string& path, const std::string& data, std::string& err);

}  // namespace kx

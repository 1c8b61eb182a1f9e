// onedefinition OBJECT...: the objects of one test program. Fails, naming
// them, when two of the objects define one name of the suite's own with
// external linkage differently: one strongly and another as well (the linker
// silently keeps the strong one), or both weakly with other code or data
// (it keeps either). Code is compared as its bytes, with what each relocation
// in it points at read in, as the test programs are built: unoptimised, so
// that one body gives the same code in every unit, and with literals pooled
// (-fmerge-constants), so that a literal is found by its own name. Files compiled into one
// program each see only their own headers, so a helper of one name in two of
// them is not an error there. The objects are the build's own: 64-bit
// little-endian ELF.
#include <cxxabi.h>
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Symbol {
  std::string name;
  unsigned bind = 0;
  unsigned type = 0;
  std::uint32_t section = 0;
  std::uint64_t value = 0;
  std::uint64_t size = 0;
};

struct Reloc {
  std::uint32_t symbol;
  std::uint32_t type;
  std::int64_t addend;
};

class ElfObject {
 public:
  std::string path;
  std::string error;
  std::vector<Symbol> symbols;

  bool Read(const std::string& file) {
    path = file;
    std::ifstream in(file, std::ios::binary);
    if (!in) return Fail("no such object (is the program built?)");
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes_.size() < sizeof(Elf64_Ehdr)) return Fail("not an object file");
    Elf64_Ehdr eh;
    std::memcpy(&eh, bytes_.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr))
      return Fail("not a 64-bit little-endian object file");
    if (eh.e_shoff == 0 || eh.e_shoff > bytes_.size() || bytes_.size() - eh.e_shoff < sizeof(Elf64_Shdr))
      return Fail("no section table");
    Elf64_Shdr first;
    std::memcpy(&first, bytes_.data() + eh.e_shoff, sizeof first);
    // Past 0xff00 sections the count and the names' index are in the first entry.
    const std::uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
    const std::uint32_t names = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : first.sh_link;
    if (count > (bytes_.size() - eh.e_shoff) / sizeof(Elf64_Shdr)) return Fail("the section table is cut short");
    sections_.resize(count);
    std::memcpy(sections_.data(), bytes_.data() + eh.e_shoff, count * sizeof(Elf64_Shdr));
    for (const Elf64_Shdr& s : sections_)
      if (s.sh_type != SHT_NOBITS && (s.sh_offset > bytes_.size() || s.sh_size > bytes_.size() - s.sh_offset))
        return Fail("a section lies past the end of the file");
    if (names >= count) return Fail("no section names");
    names_ = names;
    return ReadSymbols() && ReadRelocations();
  }

  // As nm names it: T code, D data, R read-only data, B zeroed data; W, V
  // weak code and data; u unique.
  char Kind(const Symbol& s) const {
    if (s.bind == STB_WEAK) return s.type == STT_OBJECT ? 'V' : 'W';
    if (s.bind == STB_GNU_UNIQUE) return 'u';
    if (s.section >= sections_.size()) return '?';
    const Elf64_Shdr& sec = sections_[s.section];
    if (sec.sh_flags & SHF_EXECINSTR) return 'T';
    if (sec.sh_type == SHT_NOBITS) return 'B';
    return (sec.sh_flags & SHF_WRITE) ? 'D' : 'R';
  }

  std::string SectionName(std::uint32_t i) const {
    return i < sections_.size() ? StringAt(names_, sections_[i].sh_name) : std::string();
  }

  // The bytes of a symbol's code or data, with what each relocation in them
  // points at read in: a symbol by its name (a function of the unit's own by
  // its bytes too, since another unit's has the same name), a literal by its
  // text or bytes, other data by its section.
  std::string Contents(const Symbol& s) const {
    std::set<const Symbol*> seen;
    return Contents(s, seen, 0);
  }

 private:
  std::string Contents(const Symbol& s, std::set<const Symbol*>& seen, int depth) const {
    if (s.section >= sections_.size() || !seen.insert(&s).second) return {};
    const Elf64_Shdr& sec = sections_[s.section];
    if (s.value > sec.sh_size || s.size > sec.sh_size - s.value) return {};
    std::string out = sec.sh_type == SHT_NOBITS ? std::string(s.size, '\0')
                                                : std::string(bytes_.data() + sec.sh_offset + s.value, s.size);
    const auto rel = relocations_.find(s.section);
    if (rel == relocations_.end()) return out;
    for (const auto& [offset, r] : rel->second) {
      if (offset < s.value || offset >= s.value + s.size) continue;
      // a call of a function, through its table entry or not, is one kind
      const std::uint32_t kind = r.type == R_X86_64_PLT32 ? R_X86_64_PC32 : r.type;
      out += "\n@" + std::to_string(offset - s.value) + ":" + std::to_string(kind) + " ";
      if (r.symbol >= symbols.size()) continue;
      const bool absolute = r.type == R_X86_64_64 || r.type == R_X86_64_32 || r.type == R_X86_64_32S;
      const Symbol* t = &symbols[r.symbol];
      std::int64_t addend = r.addend;
      if (t->type == STT_SECTION && !(absolute && Merged(t->section))) {
        // its place differs from unit to unit: a function or data there by its name
        if (const Symbol* f = CodeAt(t->section, r.addend + (absolute ? 0 : 4))) {
          addend = r.addend - static_cast<std::int64_t>(f->value);
          t = f;
        }
      }
      if (t->type == STT_SECTION && absolute && Merged(t->section)) {
        out += "'" + Literal(t->section, static_cast<std::uint64_t>(r.addend)) + "'";
      } else if (t->type == STT_SECTION) {
        out += SectionName(t->section);
      } else if (t->bind == STB_LOCAL && Merged(t->section)) {  // a literal: its name (.LC3) too
        out += "'" + Literal(t->section, t->value) + "'" + std::to_string(addend);
      } else {
        // the compiler's own names (C.939.0) are numbered from unit to unit: by contents alone
        const bool numbered = t->bind == STB_LOCAL && t->name.find('.') != std::string::npos;
        out += (numbered ? std::string("local") : t->name) + "+" + std::to_string(addend);
        if (t->bind == STB_LOCAL && (t->type == STT_FUNC || t->type == STT_OBJECT) && t->section != SHN_UNDEF &&
            t->section < SHN_LORESERVE && depth < 8)
          out += "{" + Contents(*t, seen, depth + 1) + "}";
      }
    }
    return out;
  }

  std::string bytes_;
  std::vector<Elf64_Shdr> sections_;
  std::uint32_t names_ = 0;
  std::map<std::uint32_t, std::map<std::uint64_t, Reloc>> relocations_;  // by section, by offset

  bool Fail(const std::string& why) {
    error = path + ": " + why;
    return false;
  }

  bool Merged(std::uint32_t section) const {
    return section < sections_.size() && (sections_[section].sh_flags & SHF_MERGE);
  }

  // The function that starts at a place in a section, or the data that
  // holds it (a reference to one of the unit's own is to its section, a
  // rel32 four bytes before the place); null if none is named there.
  const Symbol* CodeAt(std::uint32_t section, std::int64_t place) const {
    for (const Symbol& f : symbols) {
      if (f.section != section || (f.type != STT_FUNC && f.type != STT_OBJECT)) continue;
      const auto at = static_cast<std::int64_t>(f.value);
      if (at == place || (f.type == STT_OBJECT && at < place && place < at + static_cast<std::int64_t>(f.size)))
        return &f;
    }
    return nullptr;
  }

  // A string, or a constant of the size its pool holds. A path, as
  // __FILE__ gives one, as the file it names: a header included by another
  // road is the same header.
  std::string Literal(std::uint32_t section, std::uint64_t offset) const {
    const Elf64_Shdr& s = sections_[section];
    if ((s.sh_flags & SHF_STRINGS) && s.sh_entsize > 1) {  // char16_t, char32_t: to a whole zero character
      std::string text;
      for (std::uint64_t at = offset; s.sh_type != SHT_NOBITS && at + s.sh_entsize <= s.sh_size; at += s.sh_entsize) {
        const std::string one(bytes_.data() + s.sh_offset + at, s.sh_entsize);
        if (one.find_first_not_of('\0') == std::string::npos) break;
        text += one;
      }
      return text;
    }
    if (s.sh_flags & SHF_STRINGS) {
      const std::string text = StringAt(section, offset);
      if (text.size() > 1 && text[0] == '/' && text.find('\n') == std::string::npos)
        return std::filesystem::path(text).lexically_normal().string();
      return text;
    }
    if (s.sh_type == SHT_NOBITS || offset > s.sh_size || s.sh_entsize > s.sh_size - offset) return {};
    return std::string(bytes_.data() + s.sh_offset + offset, s.sh_entsize);
  }

  std::string StringAt(std::uint32_t section, std::uint64_t offset) const {
    if (section >= sections_.size()) return {};
    const Elf64_Shdr& s = sections_[section];
    if (s.sh_type == SHT_NOBITS || offset >= s.sh_size) return {};
    const char* p = bytes_.data() + s.sh_offset + offset;
    return std::string(p, strnlen(p, s.sh_size - offset));
  }

  bool ReadSymbols() {
    std::uint32_t table = 0;
    const Elf64_Shdr* extended = nullptr;
    for (std::uint32_t i = 0; i < sections_.size(); ++i) {
      if (sections_[i].sh_type == SHT_SYMTAB) table = i;
      if (sections_[i].sh_type == SHT_SYMTAB_SHNDX) extended = &sections_[i];
    }
    if (table == 0) return Fail("no symbol table");
    const Elf64_Shdr& st = sections_[table];
    if (st.sh_link >= sections_.size()) return Fail("no symbol names");
    const std::size_t n = st.sh_size / sizeof(Elf64_Sym);
    symbols.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      Elf64_Sym e;
      std::memcpy(&e, bytes_.data() + st.sh_offset + i * sizeof e, sizeof e);
      Symbol& s = symbols[i];
      s.name = StringAt(st.sh_link, e.st_name);
      s.bind = ELF64_ST_BIND(e.st_info);
      s.type = ELF64_ST_TYPE(e.st_info);
      s.section = e.st_shndx;
      if (e.st_shndx == SHN_XINDEX) {
        if (!extended || (i + 1) * 4 > extended->sh_size) return Fail("a symbol's section is missing");
        std::uint32_t x;
        std::memcpy(&x, bytes_.data() + extended->sh_offset + i * 4, 4);
        s.section = x;
      }
      s.value = e.st_value;
      s.size = e.st_size;
    }
    return true;
  }

  bool ReadRelocations() {
    for (const Elf64_Shdr& s : sections_) {
      if (s.sh_type != SHT_RELA) continue;
      auto& into = relocations_[s.sh_info];
      for (std::size_t i = 0; i < s.sh_size / sizeof(Elf64_Rela); ++i) {
        Elf64_Rela r;
        std::memcpy(&r, bytes_.data() + s.sh_offset + i * sizeof r, sizeof r);
        into[r.r_offset] = {static_cast<std::uint32_t>(ELF64_R_SYM(r.r_info)),
                            static_cast<std::uint32_t>(ELF64_R_TYPE(r.r_info)), r.r_addend};
      }
    }
    return true;
  }

};

// Names of the suite: in the namespaces it names (kx, kxtest) or none, their
// types' tables, and what is local to a function of theirs (a static, a
// lambda); a name of C's or the global namespace's not reserved to the
// system (no leading "_"). The standard library, GoogleTest and Qt are not
// ours to mend.
bool Ours(const std::string& n) {
  if (n.empty()) return false;
  if (n.rfind("_Z", 0) != 0) return n[0] != '_' && n[0] != '.' && n.find('.') == std::string::npos;
  std::size_t i = 2;
  if (n.compare(i, 1, "Z") == 0) ++i;                                                     // local to a function
  if (n.compare(i, 2, "GR") == 0) i += 2;                                                 // a reference's temporary
  if (n.compare(i, 1, "T") == 0 && i + 1 < n.size() && std::strchr("VIS", n[i + 1])) i += 2;  // a type's tables
  if (n.compare(i, 1, "N") == 0) {
    ++i;
    while (i < n.size() && std::strchr("KVRO", n[i])) ++i;  // qualifiers of a member function
  } else if (i + 1 < n.size() && std::islower(static_cast<unsigned char>(n[i])) &&
             std::islower(static_cast<unsigned char>(n[i + 1]))) {
    return true;  // an operator of the global namespace
  }
  return i < n.size() && n[i] >= '0' && n[i] <= '9';
}

std::string Demangled(const std::string& n) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> d(abi::__cxa_demangle(n.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && d ? d.get() : n;
}

// An object by the files it was compiled from: a unit's object
// (<dir>/CMakeFiles/<target>.dir/<target>_units/unit_N.cxx.o, kx_units in
// cmake/KxHelpers.cmake) by the files its source (<dir>/<target>_units/
// unit_N.cxx) includes.
std::string Sources(const std::string& object) {
  std::string source = object;
  if (source.size() > 2 && source.compare(source.size() - 2, 2, ".o") == 0) source.resize(source.size() - 2);
  const auto cm = source.rfind("/CMakeFiles/"), dir = source.find(".dir/", cm == std::string::npos ? 0 : cm);
  if (cm != std::string::npos && dir != std::string::npos) source = source.substr(0, cm) + "/" + source.substr(dir + 5);
  if (source.size() < 4 || source.compare(source.size() - 4, 4, ".cxx") != 0) return object;
  std::ifstream in(source);
  std::string files, line;
  while (std::getline(in, line)) {
    const auto a = line.find("#include \""), b = line.rfind('"');
    if (a != std::string::npos && b > a + 10) files += (files.empty() ? "" : ", ") + line.substr(a + 10, b - a - 10);
  }
  return files.empty() ? object : object + " (the unit of " + files + ")";
}

std::string Describe(const ElfObject& o, const Symbol& s) {
  return Sources(o.path) + " (" + o.Kind(s) + ", size " + std::to_string(s.size) + ")";
}

// Where two contents first differ: a relocation's target, or a byte.
std::string Difference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const auto entry = [i](const std::string& t) {
    const std::size_t start = t.rfind('\n', i == 0 ? 0 : i - 1), end = t.find('\n', i);
    return start == std::string::npos ? std::string() : t.substr(start + 1, (end == std::string::npos ? t.size() : end) - start - 1);
  };
  const std::string x = entry(a), y = entry(b);
  if (!x.empty() || !y.empty()) return "a reference differs: " + x.substr(0, 200) + " | " + y.substr(0, 200);
  return "byte " + std::to_string(i) + " differs";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<ElfObject> objects(static_cast<std::size_t>(std::max(argc - 1, 0)));
  for (int i = 1; i < argc; ++i) {
    if (!objects[static_cast<std::size_t>(i - 1)].Read(argv[i])) {
      std::fprintf(stderr, "%s\n", objects[static_cast<std::size_t>(i - 1)].error.c_str());
      return 2;
    }
  }
  std::map<std::string, std::pair<const ElfObject*, const Symbol*>> first;
  bool bad = false;
  for (const ElfObject& o : objects) {
    for (const Symbol& s : o.symbols) {
      if (s.section == SHN_UNDEF || s.section >= SHN_LORESERVE || s.bind == STB_LOCAL) continue;
      if ((s.type != STT_FUNC && s.type != STT_OBJECT && s.type != STT_TLS) || !Ours(s.name)) continue;
      const auto [it, added] = first.emplace(s.name, std::make_pair(&o, &s));
      if (added || it->second.first == &o) continue;
      const ElfObject& fo = *it->second.first;
      const Symbol& fs = *it->second.second;
      const bool strong = s.bind == STB_GLOBAL || fs.bind == STB_GLOBAL;
      // read only for a name defined twice: most are defined once
      const bool other = s.size != fs.size || o.Contents(s) != fo.Contents(fs);
      if (strong || other) {
        std::string how;
        if (other && s.size == fs.size) how = ", with other contents (" + Difference(fo.Contents(fs), o.Contents(s)) + ")";
        std::printf("%s: defined in %s and in %s%s\n", Demangled(s.name).c_str(), Describe(fo, fs).c_str(),
                    Describe(o, s).c_str(), how.c_str());
        bad = true;
      }
    }
  }
  if (bad) std::fprintf(stderr, "one name, two definitions: rename one of them, or share one from a header\n");
  return bad ? 1 : 0;
}

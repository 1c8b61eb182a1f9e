// onedefinition OBJECT...: the objects of one test program. Fails, naming
// them, when two of the objects define one name of the suite's own with
// external linkage differently: one strongly and another as well (the linker
// silently keeps the strong one), or both weakly with code or data of other
// sizes, a function from another place in the sources (its line table says
// where its code starts), or data of other bytes (it keeps either). Files
// compiled into one program each see only their own headers, so a helper of
// one name in two of them is not an error there. The objects are the build's
// own: 64-bit little-endian ELF, with -g for where a function is from.
#include <cxxabi.h>
#include <elf.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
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

struct Row {
  std::uint64_t address;
  std::string where;  // file:line
};

// A bounded reader of one section's bytes; a read past its end sets bad.
struct Cursor {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos = 0;
  bool bad = false;

  bool Has(std::size_t n) {
    if (pos > size || size - pos < n) bad = true;
    return !bad;
  }
  std::uint64_t Fixed(std::size_t n) {
    if (!Has(n)) return 0;
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(data[pos + i]) << (8 * i);
    pos += n;
    return v;
  }
  std::uint64_t Uleb() {
    std::uint64_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
      if (!Has(1)) return 0;
      const unsigned char b = data[pos++];
      if (shift < 64) v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
  }
  std::int64_t Sleb() {
    std::int64_t v = 0;
    unsigned shift = 0;
    unsigned char b = 0;
    do {
      if (!Has(1)) return 0;
      b = data[pos++];
      if (shift < 64) v |= static_cast<std::int64_t>(static_cast<std::uint64_t>(b & 0x7f) << shift);
      shift += 7;
    } while (b & 0x80);
    if (shift < 64 && (b & 0x40)) v |= -(static_cast<std::int64_t>(1) << shift);
    return v;
  }
  std::string CString() {
    const std::size_t start = pos;
    while (pos < size && data[pos] != 0) ++pos;
    if (pos >= size) {
      bad = true;
      return {};
    }
    return std::string(reinterpret_cast<const char*>(data) + start, pos++ - start);
  }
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
    return ReadSymbols() && ReadRelocations() && ReadLines();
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

  // Where the code at a function symbol starts in the sources ("" if its
  // object says nothing of it).
  std::string Where(const Symbol& s) const {
    const auto it = lines_.find(s.section);
    if (it == lines_.end()) return {};
    const Row* best = nullptr;
    for (const Row& r : it->second) {
      if (r.address > s.value) continue;
      if (!best || r.address > best->address) best = &r;  // the first row at an address wins
    }
    return best ? best->where : std::string();
  }

  // The bytes of a data symbol, with what each relocation in it points at
  // read in: a symbol by name, a string by its text, other data by its
  // section (its place there differs from unit to unit).
  std::string Contents(const Symbol& s) const {
    if (s.section >= sections_.size()) return {};
    const Elf64_Shdr& sec = sections_[s.section];
    if (s.value > sec.sh_size || s.size > sec.sh_size - s.value) return {};
    std::string out = sec.sh_type == SHT_NOBITS ? std::string(s.size, '\0')
                                                : std::string(bytes_.data() + sec.sh_offset + s.value, s.size);
    const auto rel = relocations_.find(s.section);
    if (rel == relocations_.end()) return out;
    for (const auto& [offset, r] : rel->second) {
      if (offset < s.value || offset >= s.value + s.size) continue;
      out += "|" + std::to_string(offset - s.value) + ":" + std::to_string(r.type) + ":";
      if (r.symbol >= symbols.size()) continue;
      const Symbol& t = symbols[r.symbol];
      if (t.type != STT_SECTION) {
        out += t.name + "+" + std::to_string(r.addend);
      } else if (t.section < sections_.size() && (sections_[t.section].sh_flags & SHF_STRINGS)) {
        out += "\"" + StringAt(t.section, static_cast<std::uint64_t>(r.addend)) + "\"";
      } else if (t.section < sections_.size() && !(sections_[t.section].sh_flags & (SHF_WRITE | SHF_EXECINSTR))) {
        // unoptimised, a literal is in the read-only data, not a pool of strings
        out += "\"" + StringAt(t.section, static_cast<std::uint64_t>(r.addend)).substr(0, 64) + "\"";
      } else {
        out += SectionName(t.section);
      }
    }
    return out;
  }

 private:
  std::string bytes_;
  std::vector<Elf64_Shdr> sections_;
  std::uint32_t names_ = 0;
  std::map<std::uint32_t, std::map<std::uint64_t, Reloc>> relocations_;  // by section, by offset
  std::map<std::uint32_t, std::vector<Row>> lines_;                       // by code section

  bool Fail(const std::string& why) {
    error = path + ": " + why;
    return false;
  }

  std::string StringAt(std::uint32_t section, std::uint64_t offset) const {
    if (section >= sections_.size()) return {};
    const Elf64_Shdr& s = sections_[section];
    if (s.sh_type == SHT_NOBITS || offset >= s.sh_size) return {};
    const char* p = bytes_.data() + s.sh_offset + offset;
    return std::string(p, strnlen(p, s.sh_size - offset));
  }

  Cursor CursorOf(const Elf64_Shdr& s) const {
    return {reinterpret_cast<const unsigned char*>(bytes_.data()) + s.sh_offset,
            s.sh_type == SHT_NOBITS ? 0 : s.sh_size};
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

  // A value of the line table that the linker fills in: the section and the
  // place in it that a relocation names, else the stored value itself.
  std::pair<std::uint32_t, std::uint64_t> Placed(std::uint32_t lineSection, Cursor& c, std::size_t width) const {
    const std::size_t at = c.pos;
    const std::uint64_t raw = c.Fixed(width);
    const auto rels = relocations_.find(lineSection);
    if (rels != relocations_.end()) {
      const auto r = rels->second.find(at);
      if (r != rels->second.end() && r->second.symbol < symbols.size()) {
        const Symbol& t = symbols[r->second.symbol];
        return {t.section, t.value + static_cast<std::uint64_t>(r->second.addend)};
      }
    }
    return {0, raw};
  }

  // One entry of a version 5 directory or file table.
  bool Entry(std::uint32_t lineSection, Cursor& c, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& format,
             std::size_t offsetSize, std::string& name, std::uint64_t& dir) {
    for (const auto& [content, form] : format) {
      std::string text;
      std::uint64_t number = 0;
      switch (form) {
        case 0x08: text = c.CString(); break;  // string
        case 0x0e:                             // strp
        case 0x1f: {                           // line_strp
          const auto [sec, off] = Placed(lineSection, c, offsetSize);
          text = StringAt(sec, off);
          break;
        }
        case 0x0b: number = c.Fixed(1); break;
        case 0x05: number = c.Fixed(2); break;
        case 0x06: number = c.Fixed(4); break;
        case 0x07: number = c.Fixed(8); break;
        case 0x1e: c.Fixed(8), c.Fixed(8); break;  // data16: a checksum
        case 0x0f: number = c.Uleb(); break;
        case 0x0d: c.Sleb(); break;
        case 0x09: {
          const std::uint64_t n = c.Uleb();
          if (c.Has(n)) c.pos += n;
          break;
        }
        default: return Fail("a line table entry of unknown form " + std::to_string(form));
      }
      if (content == 1) name = text;    // DW_LNCT_path
      if (content == 2) dir = number;   // DW_LNCT_directory_index
    }
    return !c.bad;
  }

  bool ReadLines() {
    std::uint32_t index = 0;
    for (std::uint32_t i = 0; i < sections_.size(); ++i)
      if (SectionName(i) == ".debug_line") index = i;
    if (index == 0) return true;  // built without -g: sizes are all there is to compare
    Cursor c = CursorOf(sections_[index]);
    while (c.pos < c.size && !c.bad) {
      std::uint64_t length = c.Fixed(4);
      std::size_t offsetSize = 4;
      if (length == 0xffffffff) {
        length = c.Fixed(8);
        offsetSize = 8;
      }
      if (!c.Has(length)) break;
      const std::size_t end = c.pos + length;
      const unsigned version = static_cast<unsigned>(c.Fixed(2));
      if (version < 2 || version > 5) return Fail("a line table of version " + std::to_string(version));
      if (version >= 5) c.Fixed(2);  // address and segment selector sizes
      const std::uint64_t headerLength = c.Fixed(offsetSize);
      const std::size_t program = c.pos + headerLength;
      const unsigned minInst = static_cast<unsigned>(c.Fixed(1));
      if (version >= 4) c.Fixed(1);  // operations per instruction
      c.Fixed(1);                    // default is_stmt
      const int lineBase = static_cast<signed char>(c.Fixed(1));
      const unsigned lineRange = static_cast<unsigned>(c.Fixed(1));
      const unsigned opcodeBase = static_cast<unsigned>(c.Fixed(1));
      if (lineRange == 0 || opcodeBase == 0) return Fail("a line table with no line range");
      std::vector<unsigned> opLengths;
      for (unsigned i = 1; i < opcodeBase; ++i) opLengths.push_back(static_cast<unsigned>(c.Fixed(1)));
      std::vector<std::string> dirs;
      std::vector<std::string> files;  // full paths, by the program's own numbering
      if (version >= 5) {
        for (int table = 0; table < 2 && !c.bad; ++table) {
          std::vector<std::pair<std::uint64_t, std::uint64_t>> format(c.Fixed(1));
          for (auto& f : format) f = {c.Uleb(), c.Uleb()};
          const std::uint64_t n = c.Uleb();
          for (std::uint64_t i = 0; i < n && !c.bad; ++i) {
            std::string p;
            std::uint64_t d = 0;
            if (!Entry(index, c, format, offsetSize, p, d)) return false;
            if (table == 0)
              dirs.push_back(p);
            else
              files.push_back(JoinPath(d < dirs.size() ? dirs[d] : std::string(), dirs, p));
          }
        }
      } else {
        dirs.emplace_back();  // the unit's own folder, which version 4 leaves out
        for (std::string d = c.CString(); !d.empty() && !c.bad; d = c.CString()) dirs.push_back(d);
        files.emplace_back();  // numbered from 1
        for (std::string f = c.CString(); !f.empty() && !c.bad; f = c.CString()) {
          const std::uint64_t d = c.Uleb();
          c.Uleb(), c.Uleb();
          files.push_back(JoinPath(d < dirs.size() ? dirs[d] : std::string(), dirs, f));
        }
      }
      if (c.bad || program > end) return Fail("a line table's header is cut short");
      c.pos = program;
      Run(index, c, end, minInst, lineBase, lineRange, opcodeBase, opLengths, files);
      if (c.bad) return Fail("a line table's program is cut short");
      c.pos = end;
    }
    return true;
  }

  static std::string JoinPath(const std::string& dir, const std::vector<std::string>& dirs, const std::string& name) {
    std::filesystem::path p(name);
    if (p.is_relative()) {
      std::filesystem::path d(dir);
      if (d.is_relative() && !dirs.empty()) d = std::filesystem::path(dirs.front()) / d;
      p = d / p;
    }
    return p.lexically_normal().string();
  }

  void Run(std::uint32_t lineSection, Cursor& c, std::size_t end, unsigned minInst, int lineBase, unsigned lineRange,
           unsigned opcodeBase, const std::vector<unsigned>& opLengths, const std::vector<std::string>& files) {
    std::uint32_t section = 0;
    std::uint64_t address = 0, file = 1;
    std::int64_t line = 1;
    auto emit = [&] {
      if (section == 0) return;
      const std::string name = file < files.size() ? files[file] : "file " + std::to_string(file);
      lines_[section].push_back({address, name + ":" + std::to_string(line)});
    };
    while (c.pos < end && !c.bad) {
      const unsigned op = static_cast<unsigned>(c.Fixed(1));
      if (op >= opcodeBase) {
        const unsigned adj = op - opcodeBase;
        address += (adj / lineRange) * minInst;
        line += lineBase + static_cast<int>(adj % lineRange);
        emit();
        continue;
      }
      switch (op) {
        case 0: {  // extended
          const std::uint64_t n = c.Uleb();
          if (n == 0 || !c.Has(n)) return;
          const std::size_t next = c.pos + n;
          const unsigned sub = static_cast<unsigned>(c.Fixed(1));
          if (sub == 1) {  // end of a sequence
            section = 0, address = 0, file = 1, line = 1;
          } else if (sub == 2) {
            std::tie(section, address) = Placed(lineSection, c, n - 1);
          }
          c.pos = next;
          break;
        }
        case 1: emit(); break;
        case 2: address += c.Uleb() * minInst; break;
        case 3: line += c.Sleb(); break;
        case 4: file = c.Uleb(); break;
        case 8: address += ((255 - opcodeBase) / lineRange) * minInst; break;
        case 9: address += c.Fixed(2); break;
        default:
          for (unsigned i = 0; op - 1 < opLengths.size() && i < opLengths[op - 1]; ++i) c.Uleb();
      }
    }
  }
};

// Names of the suite: in the namespaces it names (kx, kxtest) or none, their
// types' tables too. The standard library, GoogleTest and Qt are not ours to
// mend.
bool Ours(const std::string& n) {
  if (n.rfind("_Z", 0) != 0) return false;
  std::size_t i = 2;
  if (n.compare(i, 1, "T") == 0 && i + 1 < n.size() && std::strchr("VIS", n[i + 1])) i += 2;
  if (n.compare(i, 1, "N") == 0) {
    ++i;
    while (i < n.size() && (n[i] == 'K' || n[i] == 'V')) ++i;
  }
  return i < n.size() && n[i] >= '0' && n[i] <= '9';
}

std::string Demangled(const std::string& n) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> d(abi::__cxa_demangle(n.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && d ? d.get() : n;
}

struct Definition {
  const ElfObject* object;
  const Symbol* symbol;
  std::string where;     // a function's place in the sources
  std::string contents;  // data's bytes
};

// Read only for a name defined twice: most are defined once.
Definition Read(const ElfObject& o, const Symbol& s) {
  return {&o, &s, s.type == STT_FUNC ? o.Where(s) : std::string(), s.type == STT_OBJECT ? o.Contents(s) : std::string()};
}

std::string Describe(const Definition& d) {
  std::string out = d.object->path + " (" + d.object->Kind(*d.symbol) + ", size " + std::to_string(d.symbol->size);
  if (!d.where.empty()) out += ", from " + d.where;
  return out + ")";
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
      if ((s.type != STT_FUNC && s.type != STT_OBJECT) || !Ours(s.name)) continue;
      const auto [it, added] = first.emplace(s.name, std::make_pair(&o, &s));
      if (added || it->second.first == &o) continue;
      const Definition f = Read(*it->second.first, *it->second.second);
      const Definition d = Read(o, s);
      const bool strong = s.bind == STB_GLOBAL || f.symbol->bind == STB_GLOBAL;
      const bool otherPlace = !d.where.empty() && !f.where.empty() && d.where != f.where;
      if (strong || s.size != f.symbol->size || otherPlace || d.contents != f.contents) {
        std::printf("%s: defined in %s and in %s%s\n", Demangled(s.name).c_str(), Describe(f).c_str(),
                    Describe(d).c_str(), d.contents != f.contents ? ", with other contents" : "");
        bad = true;
      }
    }
  }
  if (bad) std::fprintf(stderr, "one name, two definitions: rename one of them, or share one from a header\n");
  return bad ? 1 : 0;
}

#include "platform/zipfile.h"
#include "platform/pathjoin.h"
#include "platform/textutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/inifile.h"
#include "platform/newentry.h"
#include "platform/pathcase.h"
#include "platform/readfile.h"
#include "platform/userfile.h"

namespace kx {

namespace {

std::string Lower(std::string_view s) { return LowerAscii(s); }

std::string LibzipText(int code) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, code);
  std::string text = zip_error_strerror(&ze);
  zip_error_fini(&ze);
  return text;
}

struct ZipCloser {
  void operator()(zip_t* za) const {
    if (za) zip_discard(za);
  }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* f) const {
    if (f) zip_fclose(f);
  }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

class ZipfileFd {
 public:
  explicit ZipfileFd(int fd) : fd_(fd) {}
  ~ZipfileFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ZipfileFd(const ZipfileFd&) = delete;
  ZipfileFd& operator=(const ZipfileFd&) = delete;
  int get() const { return fd_; }
  // Closes now and tells whether the close reported an error.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A staging folder that disappears with everything in it unless kept.
class StageFolder {
 public:
  ~StageFolder() {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  // Made as any new folder there is: what is moved out of it, or the
  // folder itself renamed into place, is already what the system gives.
  bool Create(const std::string& parent, const std::string& stem, std::string& why) {
    return CreateUniqueFolder(parent, stem, "unzip", path_, why);
  }
  const std::string& Path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

// The empty archive: only the end-of-central-directory record with the comment
// (libzip writes no file for an archive without entries).
std::string EmptyArchive(const std::string& comment) {
  std::string out = std::string("PK\x05\x06", 4) + std::string(16, '\0');
  const std::size_t n = comment.size();
  out += static_cast<char>(n & 0xff);
  out += static_cast<char>((n >> 8) & 0xff);
  return out + comment;
}

struct Inflater {
  z_stream z{};
  bool ok = false;
  Inflater() { ok = inflateInit2(&z, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ok) inflateEnd(&z);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

// Dates the files now, oldest of the archive first: entries of one date
// alike, each later date after the one before, so that what was older in
// the archive stays older and what was of an age stays of an age. Another
// user's file takes only the time of a touch, so those of one date are
// touched until their touches fall in one tick of the clock; this user's
// files then take that time.
KX_DOOR_FUNCTION("the files a load over a version put in place take the time of the load, in the archive's order of age")
void DateAsLoaded(const std::vector<std::string>& files, const std::vector<std::time_t>& mtimes,
                  const std::vector<std::size_t>& oldestFirst) {
  const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  struct timespec last = {0, 0};
  const auto later = [](const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
  };
  const uid_t me = ::geteuid();
  for (std::size_t b = 0; b < oldestFirst.size();) {
    std::size_t e = b + 1;
    while (e < oldestFirst.size() && mtimes[oldestFirst[e]] == mtimes[oldestFirst[b]]) ++e;
    std::vector<std::string> touched, set;
    for (std::size_t k = b; k < e; ++k) {
      struct stat st;
      const std::string& f = files[oldestFirst[k]];
      (::stat(f.c_str(), &st) == 0 && st.st_uid == me ? set : touched).push_back(f);
    }
    if (touched.empty()) {
      touched.push_back(set.front());
      set.erase(set.begin());
    }
    // A clock set back meanwhile must not hold the load: after some tries
    // the files keep the dates they took.
    struct timespec first = {0, 0};
    for (int tries = 0; tries < 50; ++tries) {
      bool alike = true;
      for (std::size_t k = 0; k < touched.size(); ++k) {
        struct stat st;
        ZipfileFd fd(OpenToRead(touched[k]));
        if (fd.get() < 0 || ::futimens(fd.get(), now) != 0 || ::fstat(fd.get(), &st) != 0)
          return;  // the load stands; only the order of ages is lost
        if (k == 0)
          first = st.st_mtim;
        else if (st.st_mtim.tv_sec != first.tv_sec || st.st_mtim.tv_nsec != first.tv_nsec)
          alike = false;
      }
      if (alike && later(first, last)) break;
      const struct timespec pause = {0, 1000000};
      ::nanosleep(&pause, nullptr);
    }
    const struct timespec that[2] = {first, first};
    for (const std::string& f : set) {
      ZipfileFd fd(OpenToRead(f));
      if (fd.get() < 0 || ::futimens(fd.get(), that) != 0) return;
    }
    last = first;
    b = e;
  }
}
KX_DOOR_END

bool IsDirEntry(const std::string& name, bool dirAttr) {
  return dirAttr || (!name.empty() && (name.back() == '/' || name.back() == '\\'));
}

}  // namespace

bool MatchesMaskNoCase(const std::string& name, const std::string& mask) {
  if (mask == "*.*" || mask == "*") return true;
  return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

std::vector<std::string> ListFilesByMask(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat st;
    if (::stat(JoinPath(folder, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (MatchesMaskNoCase(name, mask)) names.push_back(name);
  }
  ::closedir(d);
  // The order of a Windows folder listing: letter case ignored.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

std::string ZipBareName(const std::string& entryName) {
  const std::size_t cut = entryName.find_last_of("/\\");
  return cut == std::string::npos ? entryName : entryName.substr(cut + 1);
}

bool WriteZipArchive(const std::string& zipFile, const std::vector<std::string>& files,
                     const std::string& comment, std::string& err) {
  err.clear();
  if (comment.size() > 0xffff) {
    err = "The archive comment is longer than 65535 characters";
    return false;
  }
  std::set<std::string> seen;
  for (const std::string& f : files) {
    const std::string bare = ZipBareName(f);
    if (bare.empty()) {
      err = "No file name in \"" + f + "\"";
      return false;
    }
    if (!seen.insert(Lower(bare)).second) {
      err = "Two files named \"" + bare + "\" cannot both be stored in one archive";
      return false;
    }
    struct stat st;
    if (::stat(f.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(f.c_str(), R_OK) != 0) {
      err = "Cannot read file \"" + f + "\"";
      return false;
    }
  }
  if (files.empty()) return ReplaceFileContents(zipFile, EmptyArchive(comment), err);

  // Built in memory and written through the user's-file door: the older
  // archive stays until the new one is whole on the disk, and a failed or
  // killed save leaves nothing of libzip's beside it.
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* mem = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (mem == nullptr) {
    err = "Cannot create " + zipFile + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  ZipPtr za(zip_open_from_source(mem, ZIP_TRUNCATE, &ze));
  if (!za) {
    zip_source_free(mem);
    err = "Cannot create " + zipFile + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  zip_error_fini(&ze);
  // Kept past zip_close, which writes the archive into it.
  zip_source_keep(mem);
  const std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> held(mem, zip_source_free);
  for (const std::string& f : files) {
    zip_source_t* src = zip_source_file(za.get(), f.c_str(), 0, -1);
    if (!src) {
      err = f + ": " + zip_strerror(za.get());
      return false;
    }
    const zip_int64_t idx = zip_file_add(za.get(), ZipBareName(f).c_str(), src, ZIP_FL_ENC_GUESS);
    if (idx < 0) {
      zip_source_free(src);
      err = f + ": " + zip_strerror(za.get());
      return false;
    }
    struct stat st;
    const zip_uint32_t mode = (::stat(f.c_str(), &st) == 0) ? (st.st_mode & 0777) : 0644;
    // libzip takes 0 for its best (and slowest) level: ask for zlib's default.
    if (zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 6) < 0 ||
        zip_file_set_external_attributes(za.get(), static_cast<zip_uint64_t>(idx), 0,
                                         ZIP_OPSYS_UNIX, (S_IFREG | mode) << 16) < 0) {
      err = f + ": " + zip_strerror(za.get());
      return false;
    }
  }
  if (zip_set_archive_comment(za.get(), comment.data(), static_cast<zip_uint16_t>(comment.size())) <
      0) {
    err = zip_strerror(za.get());
    return false;
  }
  if (zip_close(za.get()) < 0) {
    err = "Cannot write " + zipFile + ": " + zip_strerror(za.get());
    return false;  // the deleter discards it; the old archive stays
  }
  za.release();
  if (zip_source_open(mem) < 0) {
    err = "Cannot write " + zipFile + ": " + zip_error_strerror(zip_source_error(mem));
    return false;
  }
  const bool copied = WriteUserFile(zipFile, [mem](int fd) {
    char buf[1 << 16];
    for (;;) {
      const zip_int64_t n = zip_source_read(mem, buf, sizeof buf);
      if (n < 0) return false;
      if (n == 0) return true;
      if (!WriteAllBytes(fd, std::string_view(buf, static_cast<std::size_t>(n)))) return false;
    }
  }, err);
  zip_source_close(mem);
  return copied;
}

namespace {

bool OpenForReading(const std::string& zipFile, ZipPtr& za, std::string& err) {
  int code = 0;
  za.reset(zip_open(zipFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!za) {
    err = zipFile + ": " + LibzipText(code);
    return false;
  }
  return true;
}

bool ReadDirectory(zip_t* za, const std::string& zipFile, std::vector<ZipEntryInfo>& entries,
                   std::string& comment, std::string& err) {
  entries.clear();
  comment.clear();
  const zip_int64_t n = zip_get_num_entries(za, 0);
  if (n < 0) {
    err = zipFile + ": " + zip_strerror(za);
    return false;
  }
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) < 0) {
      err = zipFile + ": " + zip_strerror(za);
      return false;
    }
    ZipEntryInfo e;
    e.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    e.mtime = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    bool dirAttr = false;
    if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attr) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
      const unsigned type = (attr >> 16) & S_IFMT;
      e.isSymlink = type == S_IFLNK;
      dirAttr = type == S_IFDIR;
    }
    e.isDir = IsDirEntry(e.name, dirAttr);
    entries.push_back(std::move(e));
  }
  int len = 0;
  const char* c = zip_get_archive_comment(za, &len, ZIP_FL_ENC_RAW);
  if (c && len > 0) comment.assign(c, static_cast<std::size_t>(len));
  return true;
}

}  // namespace

bool ReadZipDirectory(const std::string& zipFile, std::vector<ZipEntryInfo>& entries,
                      std::string& comment, std::string& err) {
  err.clear();
  ZipPtr za;
  return OpenForReading(zipFile, za, err) && ReadDirectory(za.get(), zipFile, entries, comment, err);
}

bool CheckZipEntries(const std::vector<ZipEntryInfo>& entries, std::string& err) {
  err.clear();
  std::set<std::string> seen;
  std::string firstOf[2];
  for (const ZipEntryInfo& e : entries) {
    const std::string& n = e.name;
    const std::string what = "Archive entry \"" + n + "\" ";
    if (!n.empty() && (n[0] == '/' || n[0] == '\\' ||
                       (n.size() >= 2 && n[1] == ':' &&
                        ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z'))))) {
      err = what + "has an absolute name";
      return false;
    }
    std::size_t start = 0;
    while (start <= n.size()) {
      const std::size_t end = std::min(n.find_first_of("/\\", start), n.size());
      if (n.compare(start, end - start, "..") == 0) {
        err = what + "leads out of its folder (\"..\")";
        return false;
      }
      start = end + 1;
    }
    if (e.isSymlink) {
      err = what + "is a symbolic link";
      return false;
    }
    if (e.isDir) continue;
    const std::string bare = ZipBareName(n);
    if (bare.empty() || bare == ".") {
      err = what + "has no file name";
      return false;
    }
    if (!seen.insert(Lower(bare)).second) {
      err = what + "has the same file name as another entry";
      return false;
    }
  }
  return true;
}

KX_DOOR_FUNCTION("extracts into a staging folder of its own, new names only, each whole file put in place from there with the archive's dates")
bool ExtractZipArchive(const std::string& zipFile, const std::string& folder, std::string& err,
                       std::vector<std::string>* written) {
  err.clear();
  if (written) written->clear();
  ZipPtr za;
  std::vector<ZipEntryInfo> entries;
  std::string comment;
  if (!OpenForReading(zipFile, za, err) ||
      !ReadDirectory(za.get(), zipFile, entries, comment, err))
    return false;
  if (!CheckZipEntries(entries, err)) {
    err = zipFile + ": " + err;
    return false;
  }

  std::filesystem::path target(folder);
  while (target.has_filename() == false && target.has_parent_path() && target != target.root_path())
    target = target.parent_path();  // "a/b/" -> "a/b"
  const std::string parent = target.has_parent_path() ? target.parent_path().string() : ".";
  struct stat tst;
  const bool targetExists = ::stat(target.c_str(), &tst) == 0;
  if (targetExists && !S_ISDIR(tst.st_mode)) {
    err = folder + " is not a folder";
    return false;
  }
  // Staged in the folder the new files go to: they are made by its rule
  // (its group, default access list), as a file made there is.
  StageFolder stage;
  if (std::string why; !stage.Create(targetExists ? target.string() : parent, target.filename().string(), why)) {
    err = "Cannot create a folder in " + why;
    return false;
  }

  std::vector<char> buf(1 << 18), outBuf(1 << 20);
  std::vector<std::string> names;
  std::vector<std::time_t> mtimes;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntryInfo& e = entries[i];
    if (e.isDir) continue;
    const std::string bare = ZipBareName(e.name);
    zip_stat_t zst;
    zip_stat_init(&zst);
    if (zip_stat_index(za.get(), i, 0, &zst) < 0) {
      err = zipFile + ": " + e.name + ": " + zip_strerror(za.get());
      return false;
    }
    // Deflated entries are inflated here from the raw stream, in large blocks,
    // with the size and CRC checked at the end; libzip's own layers read in
    // small pieces and cost a third of the time.
    const bool raw = (zst.valid & ZIP_STAT_COMP_METHOD) && zst.comp_method == ZIP_CM_DEFLATE &&
                     (zst.valid & ZIP_STAT_CRC) && (zst.valid & ZIP_STAT_SIZE) &&
                     (!(zst.valid & ZIP_STAT_ENCRYPTION_METHOD) ||
                      zst.encryption_method == ZIP_EM_NONE);
    ZipFilePtr zf(zip_fopen_index(za.get(), i, raw ? ZIP_FL_COMPRESSED : 0));
    if (!zf) {
      err = zipFile + ": " + e.name + ": " + zip_strerror(za.get());
      return false;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    NewEntry kind = NewEntry::Shared;
    if (zip_file_get_external_attributes(za.get(), i, 0, &opsys, &attr) == 0 &&
        opsys == ZIP_OPSYS_UNIX && ((attr >> 16) & 0111) != 0)
      kind = NewEntry::Executable;
    const std::string out = stage.Path() + "/" + bare;
    ZipfileFd fd(CreateFile(out, O_WRONLY | O_EXCL, kind));
    if (fd.get() < 0) {
      err = "Cannot create " + out + ": " + std::strerror(errno);
      return false;
    }
    auto writeAll = [&](const char* p, std::size_t left) {
      while (left > 0) {
        const ssize_t w = ::write(fd.get(), p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          err = "Cannot write " + out + ": " + std::strerror(errno);
          return false;
        }
        p += w;
        left -= static_cast<std::size_t>(w);
      }
      return true;
    };
    if (raw) {
      Inflater inf;
      if (!inf.ok) {
        err = "Cannot start decompressing";
        return false;
      }
      uLong crc = crc32(0, nullptr, 0);
      std::uint64_t total = 0;
      int zr = Z_OK;
      while (zr != Z_STREAM_END) {
        const zip_int64_t got = zip_fread(zf.get(), buf.data(), buf.size());
        if (got < 0) {
          err = zipFile + ": " + e.name + ": " + zip_file_strerror(zf.get());
          return false;
        }
        if (got == 0) break;
        inf.z.next_in = reinterpret_cast<Bytef*>(buf.data());
        inf.z.avail_in = static_cast<uInt>(got);
        // Until the input is used up and zlib holds back no output.
        for (;;) {
          inf.z.next_out = reinterpret_cast<Bytef*>(outBuf.data());
          inf.z.avail_out = static_cast<uInt>(outBuf.size());
          zr = inflate(&inf.z, Z_NO_FLUSH);
          if (zr == Z_BUF_ERROR) {  // no progress possible: more input needed
            zr = Z_OK;
            break;
          }
          if (zr != Z_OK && zr != Z_STREAM_END) {
            err = zipFile + ": " + e.name + ": damaged compressed data";
            return false;
          }
          const std::size_t n = outBuf.size() - inf.z.avail_out;
          crc = crc32(crc, reinterpret_cast<const Bytef*>(outBuf.data()), static_cast<uInt>(n));
          total += n;
          if (!writeAll(outBuf.data(), n)) return false;
          if (zr == Z_STREAM_END || (inf.z.avail_in == 0 && inf.z.avail_out != 0)) break;
        }
        if (zr == Z_STREAM_END) break;
      }
      if (zr != Z_STREAM_END || total != zst.size || crc != zst.crc) {
        err = zipFile + ": " + e.name + ": CRC error or wrong size";
        return false;
      }
    } else {
      for (;;) {
        const zip_int64_t got = zip_fread(zf.get(), buf.data(), buf.size());
        if (got < 0) {
          err = zipFile + ": " + e.name + ": " + zip_file_strerror(zf.get());
          return false;
        }
        if (got == 0) break;
        if (!writeAll(buf.data(), static_cast<std::size_t>(got))) return false;
      }
    }
    if (e.mtime > 0) {
      struct timespec ts[2];
      ts[0].tv_sec = ts[1].tv_sec = e.mtime;
      ts[0].tv_nsec = ts[1].tv_nsec = 0;
      ::futimens(fd.get(), ts);
    }
    if (!fd.Close()) {
      err = "Cannot write " + out + ": " + std::strerror(errno);
      return false;
    }
    names.push_back(bare);
    mtimes.push_back(e.mtime);
  }

  if (!targetExists) {
    if (::rename(stage.Path().c_str(), target.c_str()) != 0) {
      err = "Cannot create " + folder + ": " + std::strerror(errno);
      return false;
    }
    stage.Release();
  } else {
    // Every name is settled before the first file moves, so a clash with a
    // folder stops the extraction before anything changed.
    std::vector<std::string> dest(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string existing = FindNameNoCase(target.string(), names[i]);
      dest[i] = existing.empty() ? target.string() + "/" + names[i] : existing;
      struct stat dst;
      if (::lstat(dest[i].c_str(), &dst) == 0 && S_ISDIR(dst.st_mode)) {
        err = "Cannot replace the folder " + dest[i] + " by a file";
        return false;
      }
    }
    // A file already there is written as every save writes a user's file,
    // through the door: it keeps its owner, group and mode (a teammate's is
    // written in place), and one this user may not write refuses the whole
    // archive before anything changed.
    std::vector<UserFileWrite> saves(names.size());
    // Every file of the load takes one rule for its date, as Morlane judges
    // a version's files by their ages (an SLI file against the command file
    // it was made from, shock files against the data): the archive's dates,
    // as a new version has them, unless a file written in place is another
    // user's, whose date only its owner may set; then every file is dated
    // as the load writes it, in the archive's order of age.
    bool archiveDates = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
      struct stat dst;
      if (::lstat(dest[i].c_str(), &dst) != 0 || !S_ISREG(dst.st_mode)) continue;
      if (!saves[i].Begin(dest[i], err)) return false;
      if (dst.st_uid != ::geteuid() && ::geteuid() != 0) archiveDates = false;
    }
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return mtimes[a] < mtimes[b]; });
    for (const std::size_t i : order) {
      const std::string staged = stage.Path() + "/" + names[i];
      if (!saves[i].Active()) {
        if (::rename(staged.c_str(), dest[i].c_str()) != 0) {
          err = "Cannot move " + names[i] + " into " + folder + ": " + std::strerror(errno);
          return false;
        }
        continue;
      }
      ZipfileFd in(OpenToRead(staged));
      if (in.get() < 0) {
        err = "Cannot read " + staged + ": " + std::strerror(errno);
        return false;
      }
      for (;;) {
        const ssize_t got = ::read(in.get(), buf.data(), buf.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          err = "Cannot read " + staged + ": " + std::strerror(errno);
          return false;
        }
        if (got == 0) break;
        if (!saves[i].Add(std::string_view(buf.data(), static_cast<std::size_t>(got)), err)) return false;
      }
      if (archiveDates && mtimes[i] > 0) {
        const struct timespec when = {mtimes[i], 0};
        saves[i].KeepTimes(when, when);
      }
      if (!saves[i].Commit(err)) return false;
    }
    if (!archiveDates) DateAsLoaded(dest, mtimes, order);
  }
  if (written) *written = std::move(names);
  return true;
}
KX_DOOR_END

}  // namespace kx

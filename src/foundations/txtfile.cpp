#include "txtfile.h"
#include "platform/readfile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace kx {

void TextFile::FileCloser::operator()(std::FILE* f) const {
  if (f) std::fclose(f);
}

void TextFile::FreeDeleter::operator()(char* p) const { std::free(p); }

TextFile::~TextFile() { Release(); }

TextFile::TextFile(TextFile&& other) noexcept
    : buffer_(std::move(other.buffer_)),
      file_(std::move(other.file_)),
      line_(std::move(other.line_)),
      lineCap_(std::exchange(other.lineCap_, 0)),
      mode_(std::exchange(other.mode_, Mode::Closed)),
      failed_(std::exchange(other.failed_, false)),
      failedWhy_(std::exchange(other.failedWhy_, 0)),
      name_(std::move(other.name_)),
      save_(std::move(other.save_)) {}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    Release();
    buffer_ = std::move(other.buffer_);
    file_ = std::move(other.file_);
    line_ = std::move(other.line_);
    lineCap_ = std::exchange(other.lineCap_, 0);
    mode_ = std::exchange(other.mode_, Mode::Closed);
    failed_ = std::exchange(other.failed_, false);
    failedWhy_ = std::exchange(other.failedWhy_, 0);
    name_ = std::move(other.name_);
    save_ = std::move(other.save_);
  }
  return *this;
}

void TextFile::Release() {
  if (mode_ == Mode::Output && save_.Active()) {
    // As a close that nobody asks about: in place only when all went.
    const bool flushed = std::fclose(file_.release()) == 0;
    std::string ignored;
    if (flushed && !failed_) save_.Commit(ignored);
    save_.Abandon();
  }
  file_.reset();
  buffer_.reset();
  line_.reset();
  lineCap_ = 0;
  mode_ = Mode::Closed;
  failed_ = false;
  failedWhy_ = 0;
  given_ = 0;
}

bool TextFile::Eof() {
  if (mode_ != Mode::Input) return true;
  std::FILE* f = file_.get();
  int c = std::getc(f);
  if (c == EOF) {
    if (std::ferror(f)) failed_ = true;
    return true;
  }
  std::ungetc(c, f);
  return false;
}

bool TextFile::ReadLine(std::string& line) {
  line.clear();
  if (mode_ != Mode::Input) {
    failed_ = true;
    return false;
  }
  char* p = line_.release();
  ssize_t n = ::getline(&p, &lineCap_, file_.get());
  line_.reset(p);
  if (n < 0) {
    if (std::ferror(file_.get())) failed_ = true;
    return false;
  }
  std::size_t len = static_cast<std::size_t>(n);
  if (len > 0 && p[len - 1] == '\n') --len;
  if (len > 0 && p[len - 1] == '\r') --len;
  line.assign(p, len);
  return true;
}

namespace {

// The folder a file's name is in, as the disk's free room is asked of it.
std::string FolderOfName(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? "." : name.substr(0, std::max<std::size_t>(slash, 1));
}

}  // namespace

bool TextFile::Write(std::string_view text) {
  if (mode_ != Mode::Output) {
    failed_ = true;
    return false;
  }
  given_ += text.size();
  if (!text.empty() &&
      std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size()) {
    failed_ = true;
    failedWhy_ = errno;
    return false;
  }
  return true;
}

std::string TextFile::WriteFailure() const {
  // Cut short: the file needs more than was given so far.
  return "Cannot write file " + name_ +
         (failedWhy_ == 0   ? std::string()
          : save_.Direct() ? ": " + UserFileWhy(failedWhy_)
                           : ": " + FullDiskWhy(failedWhy_, FolderOfName(name_), given_, true, {}, save_.Fd()));
}

bool TextFile::WriteLine(std::string_view text) {
  return Write(text) && Write("\n");
}

bool TextFile::Rewind() {
  if (mode_ != Mode::Input) return false;
  std::clearerr(file_.get());
  if (std::fseek(file_.get(), 0, SEEK_SET) != 0) return false;
  failed_ = false;
  return true;
}

namespace {

// Installs the large buffer on fp; false (fp closed) for a folder.
bool UseBuffer(std::FILE* fp, std::unique_ptr<char[]>& buffer, std::FILE*& out) {
  out = nullptr;
  if (!fp) return false;
  // A folder opens for reading on this platform; it is no text file.
  struct stat st {};
  if (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(fp);
    return false;
  }
  buffer = std::make_unique<char[]>(kTxtBufferSize);
  std::setvbuf(fp, buffer.get(), _IOFBF, kTxtBufferSize);
  out = fp;
  return true;
}

}  // namespace

bool TxtOpen(TextFile& f, const std::string& name, std::string& err) {
  if (name.empty()) {
    err = "Blank File Name[TxtOpen]";
    return false;
  }
  f.Release();
  std::unique_ptr<char[]> buffer;
  std::FILE* fp = nullptr;
  std::FILE* opened = kx::OpenStreamToRead(name);
  const int why = opened == nullptr ? errno : EISDIR;
  if (!UseBuffer(opened, buffer, fp)) {
    err = "Cannot open file " + name + ": " + UserFileWhy(why) + "[TxtOpen]";
    return false;
  }
  f.buffer_ = std::move(buffer);
  f.file_.reset(fp);
  f.mode_ = TextFile::Mode::Input;
  f.name_ = name;
  return true;
}

bool TxtCreate(TextFile& f, const std::string& name, std::string& err) {
  f.Release();
  std::unique_ptr<char[]> buffer;
  std::FILE* fp = nullptr;
  UserFileWrite save;
  std::string why;
  if (name.empty() || !save.Begin(name, why) || !UseBuffer(save.OpenStream(), buffer, fp)) {
    // The door's refusal names the file and says why.
    err = (why.empty() ? "Cannot create file " + name : why) + "[TxtCreate]";
    return false;
  }
  f.save_ = std::move(save);
  f.buffer_ = std::move(buffer);
  f.file_.reset(fp);
  f.mode_ = TextFile::Mode::Output;
  f.name_ = name;
  return true;
}

bool TxtClose(TextFile& f, std::string& err) {
  if (f.mode_ == TextFile::Mode::Closed) return true;
  int rc = std::fclose(f.file_.release());
  const int failure = rc != 0 ? errno : f.failedWhy_;
  bool placed = true;
  std::string why;
  const bool output = f.mode_ == TextFile::Mode::Output;
  // Given whole by the close: the room the file needs.
  const std::uint64_t given = f.given_;
  const bool cutShort = f.failed_;
  // A fifo or a device has no room of its own to tell.
  const bool direct = output && f.save_.Direct();
  // The file written, in its own spelling, for the message.
  const std::string target = output && !f.save_.Name().empty() ? f.save_.Name() : f.name_;
  if (output) {
    placed = rc == 0 && !f.failed_ && f.save_.Commit(why);
    f.save_.Abandon();
  }
  f.Release();
  if (output && !placed) {
    // A flush that fails at the close (a full disk) is a failed write.
    err = (why.empty() ? "Cannot write file " + target +
                             (failure == 0 ? ""
                              : direct     ? ": " + UserFileWhy(failure)
                                           : ": " + FullDiskWhy(failure, FolderOfName(target), given, cutShort))
                       : why) +
          "[TxtClose]";
    return false;
  }
  if (rc != 0) {
    err = "Cannot close file[TxtClose]";
    return false;
  }
  if (!placed) {
    err = (why.empty() ? "Cannot write file " + f.name_ : why) + "[TxtClose]";
    return false;
  }
  return true;
}

void TxtAbandon(TextFile& f) {
  if (f.mode_ == TextFile::Mode::Closed) return;
  std::fclose(f.file_.release());
  f.save_.Abandon();
  f.Release();
}

bool TxtAppend(TextFile& dest, const std::string& srcName, std::string& err) {
  TextFile src;
  if (!TxtOpen(src, srcName, err)) {
    err += "[TxtAppend]";
    return false;
  }
  std::string line;
  std::string ignored;
  while (!src.Eof()) {
    if (!src.ReadLine(line) && src.Failed()) {
      TxtClose(src, ignored);
      err = "read error from file " + srcName + "[TxtAppend]";
      return false;
    }
    if (!dest.WriteLine(line)) {
      TxtClose(src, ignored);
      err = "write error[TxtAppend]";
      return false;
    }
  }
  if (src.Failed()) {
    TxtClose(src, ignored);
    err = "read error from file " + srcName + "[TxtAppend]";
    return false;
  }
  if (!TxtClose(src, err)) {
    err += "[TxtAppend]";
    return false;
  }
  return true;
}

std::string WithoutRoutineTrace(const std::string& err) {
  // A tag: "[" Name "]" or "[" Name ":" detail "]", Name a routine's name: a
  // word that begins with a letter and has a small letter in it (a header's
  // name, "[DVER]", is no routine's); a blank before it goes with it. Only a
  // run of tags that ends a line is a trace: "a[b].har" in a file's name stays.
  const auto tagEnd = [&err](std::size_t at) -> std::size_t {
    if (at < err.size() && err[at] == ' ') ++at;
    std::size_t i = at + 1;
    if (at >= err.size() || err[at] != '[' || i >= err.size() || !std::isalpha(static_cast<unsigned char>(err[i])))
      return std::string::npos;
    bool small = false;
    for (; i < err.size() && (std::isalnum(static_cast<unsigned char>(err[i])) || err[i] == '_'); ++i)
      small = small || std::islower(static_cast<unsigned char>(err[i]));
    if (!small) return std::string::npos;
    if (i < err.size() && err[i] == ':')
      while (i < err.size() && err[i] != ']' && err[i] != '\r' && err[i] != '\n') ++i;
    return i < err.size() && err[i] == ']' ? i + 1 : std::string::npos;
  };
  std::string out;
  for (std::size_t i = 0; i < err.size();) {
    std::size_t end = i;
    for (std::size_t next; (next = tagEnd(end)) != std::string::npos;) end = next;
    if (end != i && (end == err.size() || err[end] == '\r' || err[end] == '\n')) {
      i = end;
      continue;
    }
    out += err[i++];
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

bool TxtCheckEof(TextFile& f, std::string& err) {
  if (f.Eof()) {
    err = "Unexpected end of file";
    return true;
  }
  return false;
}

}  // namespace kx

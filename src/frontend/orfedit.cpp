#include "frontend/orfedit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace fs = std::filesystem;

std::string EditorBackupName(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  const std::size_t dot = fileName.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? fileName.substr(0, dot) : fileName) + ".BAK";
}

bool LoadEditorText(const std::string& fileName, std::string& text, std::string& err,
                    bool* crLf) {
  std::ifstream in(fileName, std::ios::binary);
  std::error_code ec;
  if (!in || fs::is_directory(fileName, ec)) {
    err = "Cannot open file " + fileName;
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    err = "Cannot read file " + fileName;
    return false;
  }
  const std::string raw = ss.str();
  if (crLf) {
    const std::size_t lf = raw.find('\n');
    *crLf = lf != std::string::npos && lf > 0 && raw[lf - 1] == '\r';
  }
  text.clear();
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += raw[i];
  }
  return true;
}

namespace {

std::string TrimLines(const std::string& text, bool crLf) {
  std::string out;
  out.reserve(text.size() + 1);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::size_t e = end;
    while (e > start && text[e - 1] == ' ') --e;
    out.append(text, start, e - start);
    if (last) break;
    if (crLf) out += '\r';
    out += '\n';
    start = end + 1;
  }
  // A last line without its line end still gets one.
  if (!out.empty() && out.back() != '\n') out += crLf ? "\r\n" : "\n";
  return out;
}

}  // namespace

bool SaveEditorText(const std::string& fileName, const std::string& text, std::string& err,
                    bool crLf) {
  if (fileName.empty()) {
    err = "Cannot save: no file name";
    return false;
  }
  std::error_code ec;
  fs::path target(fileName);
  if (fs::is_symlink(target, ec)) {
    const fs::path real = fs::canonical(target, ec);
    if (!ec) target = real;
  }
  std::string pattern = target.string() + ".kxtmp.XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    err = "Cannot create file " + fileName;
    return false;
  }
  const std::string body = TrimLines(text, crLf);
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < body.size()) {
    const ssize_t n = ::write(fd, body.data() + done, body.size() - done);
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  ok = (::fsync(fd) == 0) && ok;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    fs::remove(pattern, ec);
    err = "Cannot write file " + fileName;
    return false;
  }
  if (fs::exists(target, ec)) {
    // Keep the permissions of the file replaced.
    fs::permissions(pattern, fs::status(target, ec).permissions(), ec);
    fs::copy_file(target, EditorBackupName(target.string()), fs::copy_options::overwrite_existing,
                  ec);
    if (ec) {
      fs::remove(pattern, ec);
      err = "Cannot write backup file " + EditorBackupName(fileName);
      return false;
    }
  } else {
    // A new file gets the usual permissions rather than mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    fs::permissions(pattern, static_cast<fs::perms>(0666 & ~mask), ec);
  }
  fs::rename(pattern, target, ec);
  if (ec) {
    std::error_code ec2;
    fs::remove(pattern, ec2);
    err = "Cannot save file " + fileName;
    return false;
  }
  return true;
}

}  // namespace kx

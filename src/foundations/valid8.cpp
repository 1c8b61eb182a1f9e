#include "foundations/valid8.h"

namespace kx {

namespace {

bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsLaterChar(char c) {
  return IsLetterOrDigit(c) || c == '#' || c == '$' || c == '-' || c == '@' || c == '~';
}

// Names are the system's bytes (UTF-8): a character beyond ASCII is its lead
// byte and the continuation bytes after it.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t CharCount(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += IsContinuation(c) ? 0 : 1;
  return n;
}

}  // namespace

bool CheckFileName8(const std::string& name, std::string& msg) {
  if (name.empty()) {
    msg = "File name is blank";
    return false;
  }
  if (name.find(' ') != std::string::npos) {
    msg = "File name may not contain spaces";
    return false;
  }
  if (CharCount(name) > 8) {
    msg = "File name may not be more than 8 characters long";
    return false;
  }
  if (!IsLetterOrDigit(name[0])) {
    msg = "First letter of file name may only include letters and digits";
    return false;
  }
  // Every byte before a bad one is ASCII: the position counts characters.
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (!IsLaterChar(name[i])) {
      std::size_t end = i + 1;
      while (end < name.size() && IsContinuation(name[end])) ++end;
      msg = "Bad Character \"" + name.substr(i, end - i);
      msg += "\" at position " + std::to_string(i + 1) + "\r\n" +
             "File name may only include " + "letters or digits or \"$~#-@\"";
      return false;
    }
  }
  msg.clear();
  return true;
}

}  // namespace kx

#include "foundations/valid8.h"

namespace kx {

namespace {

bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsLaterChar(char c) {
  return IsLetterOrDigit(c) || c == '#' || c == '$' || c == '-' || c == '@' || c == '~';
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
  if (name.size() > 8) {
    msg = "File name may not be more than 8 characters long";
    return false;
  }
  if (!IsLetterOrDigit(name[0])) {
    msg = "First letter of file name may only include letters and digits";
    return false;
  }
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (!IsLaterChar(name[i])) {
      msg = "Bad Character \"";
      msg += name[i];
      msg += "\" at position " + std::to_string(i + 1) + "\r\n" +
             "File name may only include " + "letters or digits or \"$~#-@\"";
      return false;
    }
  }
  msg.clear();
  return true;
}

}  // namespace kx

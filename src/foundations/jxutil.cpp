#include "foundations/jxutil.h"

#include "platform/textutil.h"

namespace kx {

std::string QuoteIfNeeded(const std::string& text) {
  std::string t = Trim(text);
  if (t.size() > 1 && t.front() == '"' && t.back() == '"') return t;
  // '|' cannot occur in a Windows name but can in ours; outside quotes the
  // batch runner would take it for a pipe, and a '+' in a copy line for a
  // join of two files, and refuse the line.
  if (t.find_first_of(" &()<>@^|+") != std::string::npos) return "\"" + t + "\"";
  return t;
}

std::string UnquotePath(const std::string& text) {
  if (text.size() > 1 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace kx

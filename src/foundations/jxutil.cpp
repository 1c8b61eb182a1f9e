#include "foundations/jxutil.h"

namespace kx {

namespace {

std::string Trim(const std::string& s) {
  // Blanks and control characters count as white space, as in the text tools
  // these names come from.
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

std::string QuoteIfNeeded(const std::string& text) {
  std::string t = Trim(text);
  if (t.size() > 1 && t.front() == '"' && t.back() == '"') return t;
  if (t.find_first_of(" &()<>@^") != std::string::npos) return "\"" + t + "\"";
  return t;
}

std::string UnquotePath(const std::string& text) {
  if (text.size() > 1 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace kx

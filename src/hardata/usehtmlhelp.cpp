#include "hardata/usehtmlhelp.h"

#include <cctype>
#include <fstream>

#include "platform/process.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// The one object of the unit: the help file and the page opener.
struct TUseHTMLHelp {
  std::string helpFile;
  HelpOpener opener;
};

TUseHTMLHelp& TheHelp() {
  static TUseHTMLHelp h;
  return h;
}

// A fragment keeps letters, digits and a few marks; the rest is %-escaped so
// that a keyword cannot end the address early.
std::string EscapeFragment(const std::string& s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void OpenPage(const std::string& page) {
  TUseHTMLHelp& h = TheHelp();
  if (h.opener) {
    h.opener(h.helpFile, page);
    return;
  }
  if (h.helpFile.empty()) return;
  OpenWithDesktop("file://" + h.helpFile + "/" + page);
}

}  // namespace

void SetApplicationHelpFile(const std::string& file) { TheHelp().helpFile = file; }
std::string ApplicationHelpFile() { return TheHelp().helpFile; }

HelpOpener SetHelpOpener(HelpOpener opener) {
  HelpOpener prev = std::move(TheHelp().opener);
  TheHelp().opener = std::move(opener);
  return prev;
}

std::string HelpContextPage(const std::string& helpFile, int context) {
  std::ifstream in(helpFile + "/" + kHelpContextMap);
  const std::string wanted = std::to_string(context);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (Trim(line.substr(0, eq)) == wanted) return Trim(line.substr(eq + 1));
  }
  return {};
}

bool HTMLHelpRequest(HelpCommand command, int context, const std::string& keyword) {
  if (command == HelpCommand::Quit) return true;
  OpenPage(kHelpContentsPage);
  switch (command) {
    case HelpCommand::Context:
    case HelpCommand::ContextPopup: {
      const std::string page = HelpContextPage(TheHelp().helpFile, context);
      if (!page.empty()) OpenPage(page);
      break;
    }
    case HelpCommand::Key:
      OpenPage(std::string(kHelpIndexPage) + "#" + EscapeFragment(keyword));
      break;
    default:
      OpenPage(kHelpDefaultPage);
      break;
  }
  return true;
}

}  // namespace kx

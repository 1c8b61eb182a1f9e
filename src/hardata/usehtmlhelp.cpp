/*
 * Turns help requests into a help folder and a page in it, then shows that page. HTMLHelpRequest
 * finds the topic, for a context number through the map file of each known help folder, and passes
 * it to the installed opener or, without one, to ShowInHelpWindow. That function checks folder,
 * topic and page in this order and shows a box for the first one missing. The help file, the
 * opener and the window functions sit in one shared object, so they have to be set before the
 * first request.
 */
#include "hardata/usehtmlhelp.h"

#include <cctype>
#include <filesystem>
#include <sstream>
#include <vector>

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "platform/pathjoin.h"
#include "platform/readfile.h"
#include "platform/textutil.h"

namespace kx {

namespace {

// The one object of the unit: the help file and the page opener.
struct TUseHTMLHelp {
  // The main help file, searched first for a context number; despite the name it is a folder that
  // holds the pages.
  std::string helpFile;
  // Each help file named so far, without duplicates and in the order added, which is also the
  // search order.
  std::vector<std::string> programFiles;
  // When set, it receives the requests in place of the help window, and Quit no longer closes that
  // window.
  HelpOpener opener;
  HelpOpener showWindow;
  std::function<void()> closeWindow;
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
      // The two hex digits are the high and low half of the byte: a blank, 0x20, becomes "%20".
      // Unsigned char keeps both indexes within 0 to 15.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool PageExists(const std::string& helpFile, const std::string& page) {
  std::error_code ec;
  // The fragment is no part of the file name, so "a.htm#x" is looked up as "a.htm"; without a "#"
  // the whole page name is used.
  return std::filesystem::is_regular_file(JoinPath(helpFile, page.substr(0, page.find('#'))), ec);
}

// In the help window: shows the topic; when it is missing or cannot be shown,
// a box names the page that was looked for.
void ShowInHelpWindow(std::string helpFile, std::string topic, int context) {
  // the boxes and the window name the folder in full
  if (!helpFile.empty()) helpFile = ExpandFileNameIn("", helpFile);
  // The default topic is only an addition to the contents.
  if (topic == kHelpDefaultPage && !PageExists(helpFile, topic)) topic = kHelpContentsPage;
  std::error_code ec;
  // Tested before the topic, as a missing folder would also leave the topic empty and the box
  // would then name the wrong cause.
  if (!std::filesystem::is_directory(helpFile, ec)) {
    ShowMsg(MsgKind::Information, "The help file\n" + helpFile + "\ndoes not exist.");
    return;
  }
  if (topic.empty()) {
    ShowMsg(MsgKind::Information, "No help page is given for help topic " + std::to_string(context) + " in\n" +
                                      JoinPath(helpFile, kHelpContextMap));
    return;
  }
  const std::string path = JoinPath(helpFile, topic.substr(0, topic.find('#')));
  if (!PageExists(helpFile, topic)) {
    ShowMsg(MsgKind::Information, "The help page\n" + path + "\ndoes not exist.");
    return;
  }
  if (!TheHelp().showWindow) {
    ShowMsg(MsgKind::Information, "The help page\n" + path + "\ncould not be shown: this program has no help window.");
    return;
  }
  TheHelp().showWindow(helpFile, topic);
}

}  // namespace

void AddProgramHelpFile(const std::string& file) {
  if (file.empty()) return;
  std::vector<std::string>& files = TheHelp().programFiles;
  for (const std::string& f : files)
    if (f == file) return;
  files.push_back(file);
}

// An earlier main file stays in the list, so its pages can still be found by context number.
void SetApplicationHelpFile(const std::string& file) {
  TheHelp().helpFile = file;
  AddProgramHelpFile(file);
}
std::string ApplicationHelpFile() { return TheHelp().helpFile; }

void SetHelpWindow(HelpOpener show, std::function<void()> close) {
  TheHelp().showWindow = std::move(show);
  TheHelp().closeWindow = std::move(close);
}

HelpOpener SetHelpOpener(HelpOpener opener) {
  HelpOpener prev = std::move(TheHelp().opener);
  TheHelp().opener = std::move(opener);
  return prev;
}

// Reads lines of the form "12 = page.htm" and gives the page of the first match. The number is
// compared as text, so "012" does not match 12. A line without "=" is passed over, and no match
// gives an empty text.
std::string HelpContextPage(const std::string& helpFile, int context) {
  std::string bytes;
  ReadWholeFile(JoinPath(helpFile, kHelpContextMap), bytes);
  std::istringstream in(bytes);
  const std::string wanted = std::to_string(context);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (Trim(line.substr(0, eq)) == wanted) return Trim(line.substr(eq + 1));
  }
  return {};
}

bool HTMLHelpRequest(HelpCommand command, int context, const std::string& keyword) {
  TUseHTMLHelp& h = TheHelp();
  // Handled before a topic is looked for, since closing needs no page.
  if (command == HelpCommand::Quit) {
    if (!h.opener && h.closeWindow) h.closeWindow();
    return true;
  }
  std::string topic;
  std::string file = h.helpFile;
  switch (command) {
    case HelpCommand::Context:
    case HelpCommand::ContextPopup:
      topic = HelpContextPage(file, context);
      for (std::size_t i = 0; topic.empty() && i < h.programFiles.size(); ++i) {
        // The main file was already searched above.
        if (h.programFiles[i] == h.helpFile) continue;
        topic = HelpContextPage(h.programFiles[i], context);
        // The file changes together with the topic, as the page lies in the folder whose map named
        // it. If no map has the number, the main file stays.
        if (!topic.empty()) file = h.programFiles[i];
      }
      break;
    case HelpCommand::Key:
      topic = std::string(kHelpIndexPage) + "#" + EscapeFragment(keyword);
      break;
    default:
      topic = kHelpDefaultPage;
      break;
  }
  if (!h.opener) {
    ShowInHelpWindow(file, topic, context);
    return true;
  }
  // An opener gets the contents page when no topic was found, whereas the help window explains the
  // missing entry in a box.
  h.opener(file, topic.empty() ? kHelpContentsPage : topic);
  return true;
}

}  // namespace kx

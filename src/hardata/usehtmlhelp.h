// Every help request of the process goes to the application's HTML help: a
// help file is a folder of that name holding HTML pages, "contents.htm",
// "default.htm", "index.htm" and the context map "context.map" (lines
// "number=page"); the pages open in the program's help window. Requests
// through ShowHelpContext (the message-box unit) arrive here without further
// set-up.
#pragma once

#include <functional>
#include <string>

namespace kx {

enum class HelpCommand {
  Context,       // a help-context number
  ContextPopup,  // the same, asked from a pop-up
  Key,           // a keyword of the index
  Contents,      // the contents (and any other request: the default topic)
  Quit,          // close the help windows
};

inline constexpr const char* kHelpContentsPage = "contents.htm";
inline constexpr const char* kHelpDefaultPage = "default.htm";
inline constexpr const char* kHelpIndexPage = "index.htm";
inline constexpr const char* kHelpContextMap = "context.map";

// The process's help file (a program sets it at start; a window may make its
// own the application's while it is active).
void SetApplicationHelpFile(const std::string& file);
std::string ApplicationHelpFile();
// Names one of the program's help files (each part of a program that shares
// a process with others names its own; every file made the application's is
// named too). A context that the application's file does not map is looked
// up in the others, in the order named, before a box says it has no page:
// a box or window of one part may ask while another part's window is in
// front and its file the application's.
void AddProgramHelpFile(const std::string& file);

// Shows one page of a help file: the page name relative to the file, with a
// "#" fragment for an index keyword.
using HelpOpener = std::function<void(const std::string& file, const std::string& page)>;
// A test's own opener, given every request unchecked; returns the previous
// one, and an empty function restores the help window.
HelpOpener SetHelpOpener(HelpOpener opener);
// The program's help window (the windowed programs install theirs): `show` is
// given the help folder in full and a page that exists; `close` ends it.
void SetHelpWindow(HelpOpener show, std::function<void()> close);

// The page mapped to a context number in the help file's context map; "" when
// the map or the number is missing.
std::string HelpContextPage(const std::string& helpFile, int context);

// Handles one request, always reporting it as handled: one page is shown, the
// context's page (from the application's help file, else from the first of
// the program's other help files that maps it), the index at the keyword or the default topic (the contents
// when a context has no page); Quit closes the help window. A page that does
// not exist, or a program without a help window, is told in a box naming the
// page, so a request never ends without a sign.
bool HTMLHelpRequest(HelpCommand command, int context, const std::string& keyword = {});

}  // namespace kx

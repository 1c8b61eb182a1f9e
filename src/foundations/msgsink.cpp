/*
 * Passes messages, questions and help requests to replaceable functions kept in one store. An
 * override is tried first, then the default; with neither, text goes to standard error and a
 * question returns 0, while help, which has no default sink, goes to the HTML help. The override
 * setters hand back what they replace, so that a caller can restore it. Nothing is locked, so
 * sinks are set and used from one thread.
 */
#include "foundations/msgsink.h"

#include <cstdio>

#include "hardata/usehtmlhelp.h"
#include "platform/outputcheck.h"

namespace kx {

namespace {

// Main-thread state, like the boxes it stands for.
struct Sinks {
  MessageSink overrideMsg, defaultMsg;
  HelpSink overrideHelp;
  AskSink overrideAsk, defaultAsk;
};

// Built on first use, so a sink can be installed even while other units' static objects are being
// set up.
Sinks& TheSinks() {
  static Sinks s;
  return s;
}

const char* KindName(MsgKind k) {
  switch (k) {
    case MsgKind::Error: return "Error";
    case MsgKind::Information: return "Information";
    case MsgKind::Warning: return "Warning";
    case MsgKind::Confirmation: return "Confirmation";
  }
  return "";
}

void PrintToStderr(MsgKind kind, const std::string& text) {
  std::fprintf(stderr, "%s\n", MessageLine(kind, text).c_str());
}

}  // namespace

std::string MessageLine(MsgKind kind, const std::string& text) {
  const std::string name = KindName(kind);
  // The colon is part of the match: "Error: no file" stays as it is, but "Errors found" becomes
  // "Error: Errors found".
  if (text.compare(0, name.size() + 1, name + ":") == 0) return text;
  return name + ": " + text;
}

void ShowMsg(MsgKind kind, const std::string& text, bool helpButton, int helpContext) {
  MsgRequest r{kind, text, helpButton, helpContext};
  Sinks& s = TheSinks();
  if (s.overrideMsg) {
    s.overrideMsg(r);
  } else if (s.defaultMsg) {
    s.defaultMsg(r);
  } else {
    PrintToStderr(kind, text);
  }
}

void ShowMsgTraced(MsgKind kind, const std::string& text, bool helpButton, int helpContext) {
  // An override receives only this shortened text, and the trace is then not printed.
  const std::string shown = WithoutRoutineNames(text);
  Sinks& s = TheSinks();
  // A box is no place for the trace: the window's log (its standard error)
  // keeps it. Without a box the message is on the terminal, without it.
  if (shown != text && !s.overrideMsg && s.defaultMsg) PrintToStderr(kind, text);
  ShowMsg(kind, shown, helpButton, helpContext);
}

void ShowHelpContext(int helpContext) {
  Sinks& s = TheSinks();
  if (s.overrideHelp) {
    s.overrideHelp(helpContext);
  } else {
    // Help goes to the application's HTML help unless the host says otherwise.
    HTMLHelpRequest(HelpCommand::Context, helpContext);
  }
}

unsigned AskMsg(MsgKind kind, const std::string& text, unsigned buttons, int helpContext,
                unsigned defaultButton) {
  AskRequest r{kind, text, buttons, helpContext, defaultButton};
  Sinks& s = TheSinks();
  if (s.overrideAsk) return s.overrideAsk(r);
  if (s.defaultAsk) return s.defaultAsk(r);
  PrintToStderr(kind, text);
  return 0;
}

AskSink SetAskSink(AskSink sink) {
  // A moved-from std::function has an unspecified state, so the slot must be assigned again before
  // anything tests it.
  AskSink prev = std::move(TheSinks().overrideAsk);
  TheSinks().overrideAsk = std::move(sink);
  return prev;
}

void SetDefaultAskSink(AskSink sink) { TheSinks().defaultAsk = std::move(sink); }

MessageSink SetMessageSink(MessageSink sink) {
  MessageSink prev = std::move(TheSinks().overrideMsg);
  TheSinks().overrideMsg = std::move(sink);
  return prev;
}

HelpSink SetHelpSink(HelpSink sink) {
  HelpSink prev = std::move(TheSinks().overrideHelp);
  TheSinks().overrideHelp = std::move(sink);
  return prev;
}

// The old default is not returned; an empty function sends messages back to standard error.
void SetDefaultMessageSink(MessageSink sink) { TheSinks().defaultMsg = std::move(sink); }

}  // namespace kx

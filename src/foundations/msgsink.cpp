#include "foundations/msgsink.h"

#include <cstdio>

namespace kx {

namespace {

// Main-thread state, like the boxes it stands for.
struct Sinks {
  MessageSink overrideMsg, defaultMsg;
  HelpSink overrideHelp, defaultHelp;
};

Sinks& TheSinks() {
  static Sinks s;
  return s;
}

const char* KindName(MsgKind k) {
  switch (k) {
    case MsgKind::Error: return "Error";
    case MsgKind::Information: return "Information";
    case MsgKind::Warning: return "Warning";
  }
  return "";
}

}  // namespace

void ShowMsg(MsgKind kind, const std::string& text, bool helpButton, int helpContext) {
  MsgRequest r{kind, text, helpButton, helpContext};
  Sinks& s = TheSinks();
  if (s.overrideMsg) {
    s.overrideMsg(r);
  } else if (s.defaultMsg) {
    s.defaultMsg(r);
  } else {
    std::fprintf(stderr, "%s: %s\n", KindName(kind), text.c_str());
  }
}

void ShowHelpContext(int helpContext) {
  Sinks& s = TheSinks();
  if (s.overrideHelp) {
    s.overrideHelp(helpContext);
  } else if (s.defaultHelp) {
    s.defaultHelp(helpContext);
  }
}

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

void SetDefaultMessageSink(MessageSink sink) { TheSinks().defaultMsg = std::move(sink); }
void SetDefaultHelpSink(HelpSink sink) { TheSinks().defaultHelp = std::move(sink); }

}  // namespace kx

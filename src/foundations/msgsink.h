// The one place through which the command-file and solution-method units show
// message boxes and open help; tests install their own sink.
#pragma once

#include <functional>
#include <string>

namespace kx {

enum class MsgKind { Error, Information, Warning, Confirmation };

struct MsgRequest {
  MsgKind kind = MsgKind::Error;
  std::string text;
  bool helpButton = false;  // an OK and Help box; OK only otherwise
  int helpContext = 0;
};

using MessageSink = std::function<void(const MsgRequest&)>;
using HelpSink = std::function<void(int helpContext)>;

// Shows a message (modal in a windowed program) and returns when it is closed.
void ShowMsg(MsgKind kind, const std::string& text, bool helpButton = false,
             int helpContext = 0);
// A message whose text carries the trace of routine names ("[TxtCreate]",
// "[WriteHarFile]"): the trace is for the log, so the whole text goes to
// standard error where a box shows the message, and the box (or, without one,
// standard error) shows it without the trace.
void ShowMsgTraced(MsgKind kind, const std::string& text, bool helpButton = false, int helpContext = 0);
// The message as one line where no box can show it: the kind, a colon and the
// text ("Error: ..."), the text alone when it already begins with its kind.
std::string MessageLine(MsgKind kind, const std::string& text);
// Opens the application's help at a context number.
void ShowHelpContext(int helpContext);

// The sink that a test (or the host) installs; it wins over the default.
// Returns the previous one. An empty function removes the override.
MessageSink SetMessageSink(MessageSink sink);
HelpSink SetHelpSink(HelpSink sink);

// The default message sink, used while no override is installed: the
// windowed library installs boxes here; without it messages go to standard
// error.
void SetDefaultMessageSink(MessageSink sink);

// Installs a recording sink for the life of the object and restores the
// previous one afterwards.
class ScopedMessageSink {
 public:
  explicit ScopedMessageSink(MessageSink sink) : prev_(SetMessageSink(std::move(sink))) {}
  ~ScopedMessageSink() { SetMessageSink(std::move(prev_)); }
  ScopedMessageSink(const ScopedMessageSink&) = delete;
  ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

 private:
  MessageSink prev_;
};

// ---- Boxes with a choice of buttons ------------------------------------------

// Buttons of a question box, combined with |; the answer is one of them.
enum MsgButton : unsigned {
  kMbOK = 1u,
  kMbYes = 2u,
  kMbNo = 4u,
  kMbCancel = 8u,
  kMbIgnore = 16u,
  kMbHelp = 32u,
};

struct AskRequest {
  MsgKind kind = MsgKind::Confirmation;
  std::string text;
  unsigned buttons = kMbOK;
  int helpContext = 0;
  // The button Enter presses; 0 for the box's usual one (Yes, else OK). A
  // question whose Yes destroys something the user made gives kMbNo.
  unsigned defaultButton = 0;
};

// Returns the button pressed (never kMbHelp: Help opens the help and leaves
// the box up). 0 when no box can be shown (no sink installed): the message
// then goes to standard error, so that a batch run never waits.
using AskSink = std::function<unsigned(const AskRequest&)>;

unsigned AskMsg(MsgKind kind, const std::string& text, unsigned buttons, int helpContext = 0,
                unsigned defaultButton = 0);
AskSink SetAskSink(AskSink sink);
void SetDefaultAskSink(AskSink sink);

class ScopedAskSink {
 public:
  explicit ScopedAskSink(AskSink sink) : prev_(SetAskSink(std::move(sink))) {}
  ~ScopedAskSink() { SetAskSink(std::move(prev_)); }
  ScopedAskSink(const ScopedAskSink&) = delete;
  ScopedAskSink& operator=(const ScopedAskSink&) = delete;

 private:
  AskSink prev_;
};

}  // namespace kx

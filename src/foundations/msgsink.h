// The one place through which the command-file and solution-method units show
// message boxes and open help; tests install their own sink.
#pragma once

#include <functional>
#include <string>

namespace kx {

enum class MsgKind { Error, Information, Warning };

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
// Opens the application's help at a context number.
void ShowHelpContext(int helpContext);

// The sink that a test (or the host) installs; it wins over the default.
// Returns the previous one. An empty function removes the override.
MessageSink SetMessageSink(MessageSink sink);
HelpSink SetHelpSink(HelpSink sink);

// The default sinks, used while no override is installed: the windowed
// library installs boxes here; without it messages go to standard error.
void SetDefaultMessageSink(MessageSink sink);
void SetDefaultHelpSink(HelpSink sink);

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

}  // namespace kx

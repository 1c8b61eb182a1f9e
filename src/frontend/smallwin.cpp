/*
 * Passes message boxes and notices on to whichever sinks are installed, so that callers need no
 * window code. Each box first advances the shared picture counter, and the picture then supplies
 * the help context if the caller gave none. The counter moves even when no sink draws the picture.
 */
#include "frontend/smallwin.h"

#include <chrono>
#include <random>

#include "foundations/msgsink.h"

namespace kx {

namespace {

int RandomPicture() {
  std::mt19937 gen(static_cast<unsigned>(
      std::chrono::system_clock::now().time_since_epoch().count()));
  return std::uniform_int_distribution<int>(1, 11)(gen);
}

int g_picture = RandomPicture();
LuskSink g_lusk;
TempMessageSink g_temp;
CloseTempSink g_closeTemp;

}  // namespace

int LuskPictureCounter() { return g_picture; }

void SetLuskPictureCounter(int n) { g_picture = (n < 1 || n > 11) ? 1 : n; }

int NextLuskPicture() {
  ++g_picture;
  if (g_picture > 11 || g_picture < 1) g_picture = 1;
  return g_picture;
}

// Picture 3 has the table entry 0, so a box without a context of its own offers no help when that
// picture is due.
int LuskHelpContext(int helpContext, int picture) {
  if (helpContext > 0) return helpContext;
  if (picture < 1 || picture > 11) return 0;
  return kLuskPictureContexts[static_cast<std::size_t>(picture - 1)];
}

void ShowLuskMessage(const std::string& caption, const std::string& text, int helpContext) {
  TLuskRequest r;
  r.Caption = caption;
  r.Text = text;
  r.Picture = NextLuskPicture();
  r.HelpContext = LuskHelpContext(helpContext, r.Picture);
  if (g_lusk) {
    g_lusk(r);
    return;
  }
  ShowMsg(MsgKind::Information, caption.empty() ? text : caption + ": " + text, r.HelpContext > 0,
          r.HelpContext);
}

void ShowTempMessage(const std::string& text, const std::string& title, int ms) {
  if (g_temp) g_temp(text, title, ms);
}

void CloseTempMessage() {
  if (g_closeTemp) g_closeTemp();
}

// The caller can keep the returned sink and install it again later.
LuskSink SetLuskSink(LuskSink sink) {
  LuskSink prev = std::move(g_lusk);
  g_lusk = std::move(sink);
  return prev;
}

void SetTempMessageSinks(TempMessageSink show, CloseTempSink close) {
  g_temp = std::move(show);
  g_closeTemp = std::move(close);
}

}  // namespace kx

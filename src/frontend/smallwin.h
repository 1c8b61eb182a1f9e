// Morlane's small message windows as the data routines call them: the message
// box with a picture and the self-closing notice. The windowed library puts
// the real windows behind these calls; tests and headless callers install
// their own sinks.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace kx {

// Help contexts of the message box's eleven pictures (0: none).
inline constexpr std::array<int, 11> kLuskPictureContexts = {
    351327, 933441, 0, 3335111, 3335113, 3335112, 3335114, 3335115, 6445832, 6445833, 6445834};

// The number (1..11) of the picture last shown; random at program start.
int LuskPictureCounter();
void SetLuskPictureCounter(int n);
// Advances the counter (11 wraps to 1) and returns the picture now due.
int NextLuskPicture();
// The help context a box shows: the given one when above 0, else the picture's.
int LuskHelpContext(int helpContext, int picture);

// What one message box shows.
struct TLuskRequest {
  std::string Caption;
  std::string Text;
  int Picture = 1;      // 1..11
  int HelpContext = 0;  // the box's; 0 hides the Help button
};

// Shows the box modally; the picture counter advances once per call.
void ShowLuskMessage(const std::string& caption, const std::string& text, int helpContext);
// Shows a notice that closes itself after ms milliseconds (ms <= 0: only
// CloseTempMessage closes it) and returns at once.
void ShowTempMessage(const std::string& text, const std::string& title, int ms);
// Closes the notice that is remembered, if any.
void CloseTempMessage();

using LuskSink = std::function<void(const TLuskRequest&)>;
using TempMessageSink = std::function<void(const std::string& text, const std::string& title, int ms)>;
using CloseTempSink = std::function<void()>;

// Installs the windows (or a test's recorder); returns the previous sinks.
// Without sinks the box goes to the message sink as an information and
// notices are dropped.
LuskSink SetLuskSink(LuskSink sink);
void SetTempMessageSinks(TempMessageSink show, CloseTempSink close);

}  // namespace kx

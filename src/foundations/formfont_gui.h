// One readable font for the windows of the front end and for the diagnostics
// and about windows of every program, whatever fonts are installed.
#pragma once

#include <string>
#include <vector>

#include <QFont>
#include <QStringList>

class QFontComboBox;
class QWidget;

namespace kx {

// The menu font, named after the first installed of "Arial", "Segoe UI",
// "Tahoma" (the menu font's own name when none is), at 10 points.
void SetDefaultFont(QFont& font);
// The same choice from a given list of installed families.
void SetDefaultFontFrom(QFont& font, const QStringList& installed);
// The name SetDefaultFont would choose.
void DefaultFontName(std::string& name);
// The first of the names that the screen's font list holds, spelled as
// installed; the menu font's name when none is.
void FirstInstalledFont(const std::vector<std::string>& names, std::string& name);
void FirstInstalledFontIn(const std::vector<std::string>& names, const QStringList& installed,
                          std::string& name);
// True, with the installed spelling, when the font list holds the name
// (compared ignoring letter case).
bool InstalledFontName(std::string& name);
bool InstalledFontNameIn(std::string& name, const QStringList& installed);
// Every control on the window takes the window's font name (size and style
// stay); every button with a glyph gets margins of 2 pixels.
void ApplyFormFont(QWidget* window);
// A font list shown on a setting: a setting that names no installed family
// shows as its stand-in. SetFamilyPick shows it; PickedFont gives the list's
// font back with the setting's own family until the user picks another, so
// that OK does not replace a setting left alone.
struct TFamilyPick {
  QString setting, shown;
};
TFamilyPick SetFamilyPick(QFontComboBox* box, const QFont& setting);
QFont PickedFont(const QFontComboBox* box, const TFamilyPick& pick);
// The family that text in columns asks for.
inline constexpr const char* kFixedFontName = "Courier New";
// A font whose text lines up in columns: the font itself when it resolves to
// a fixed-pitch face, or when it names an installed family other than
// kFixedFontName (a proportional face chosen on purpose stays); otherwise the
// same size and style in the system's fixed font or, when even that resolves
// to a proportional face, in the first installed fixed-pitch family.
QFont FixedPitchFont(const QFont& font);

}  // namespace kx

/*
 * Picks font families by matching wanted names against the installed ones, with the menu font or
 * the system's fixed font to fall back on. The variants that take a list do the matching; their
 * counterparts pass them the font database's families. The form, fixed-pitch and font-list helpers
 * each start from a font already set and change little more than its family.
 */
#include "foundations/formfont_gui.h"
#include "foundations/bytetext_gui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QWidget>

namespace kx {

namespace {

const std::vector<std::string>& PreferredFonts() {
  static const std::vector<std::string> kNames = {"Arial", "Segoe UI", "Tahoma"};
  return kNames;
}

QFont MenuFont() { return QApplication::font("QMenu"); }

std::string ToStd(const QString& s) { return TextBytes(s); }

}  // namespace

bool InstalledFontNameIn(std::string& name, const QStringList& installed) {
  const QString wanted = BytesText(name);
  for (const QString& f : installed) {
    if (f.compare(wanted, Qt::CaseInsensitive) == 0) {
      name = ToStd(f);
      return true;
    }
  }
  return false;
}

bool InstalledFontName(std::string& name) {
  return InstalledFontNameIn(name, QFontDatabase::families());
}

void FirstInstalledFontIn(const std::vector<std::string>& names, const QStringList& installed,
                          std::string& name) {
  for (const std::string& n : names) {
    // The match rewrites its argument to the installed spelling, so it works on a copy.
    std::string candidate = n;
    if (InstalledFontNameIn(candidate, installed)) {
      name = candidate;
      return;
    }
  }
  name = ToStd(MenuFont().family());
}

void FirstInstalledFont(const std::vector<std::string>& names, std::string& name) {
  FirstInstalledFontIn(names, QFontDatabase::families(), name);
}

void DefaultFontName(std::string& name) { FirstInstalledFont(PreferredFonts(), name); }

void SetDefaultFontFrom(QFont& font, const QStringList& installed) {
  std::string name;
  FirstInstalledFontIn(PreferredFonts(), installed, name);
  // The whole menu font is assigned first for its weight and style; family and size set before it
  // would be lost.
  font = MenuFont();
  font.setFamily(BytesText(name));
  font.setPointSize(10);
}

void SetDefaultFont(QFont& font) { SetDefaultFontFrom(font, QFontDatabase::families()); }

void ApplyFormFont(QWidget* window) {
  if (window == nullptr) return;
  const QString family = window->font().family();
  const QList<QWidget*> controls = window->findChildren<QWidget*>();
  // findChildren lists a parent ahead of its children, so walking backward sets the inner controls
  // first.
  for (auto it = controls.crbegin(); it != controls.crend(); ++it) {
    QWidget* w = *it;
    QFont f = w->font();
    f.setFamily(family);
    w->setFont(f);
    // Qt's buttons have no glyph spacing of their own; the margin is kept.
    if (auto* b = qobject_cast<QAbstractButton*>(w); b != nullptr && !b->icon().isNull())
      b->setContentsMargins(2, 2, 2, 2);
  }
}

QFont FixedPitchFont(const QFont& font) {
  if (QFontInfo(font).fixedPitch()) return font;
  std::string name = ToStd(font.family());
  // Reached only when the font resolves to a proportional face: an installed "Arial" is returned
  // as it is, while "Courier New" goes on to the substitutes.
  if (InstalledFontName(name) && font.family().compare(kFixedFontName, Qt::CaseInsensitive) != 0)
    return font;
  QFont f = font;
  f.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  if (QFontInfo(f).fixedPitch()) return f;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(family) || !QFontDatabase::isFixedPitch(family)) continue;
    f.setFamily(family);
    // The family is resolved again with this size and style, since the database's word on the
    // family alone does not settle which face is used.
    if (QFontInfo(f).fixedPitch()) return f;
  }
  return f;
}

TFamilyPick SetFamilyPick(QFontComboBox* box, const QFont& setting) {
  box->setCurrentFont(setting);
  return {setting.family(), box->currentFont().family()};
}

// With a setting "Foo" shown as "Arial", an untouched list gives "Foo" back and picking "Tahoma"
// gives "Tahoma". Picking another family and then "Arial" again also gives "Foo".
QFont PickedFont(const QFontComboBox* box, const TFamilyPick& pick) {
  QFont f = box->currentFont();
  if (f.family() == pick.shown) f.setFamily(pick.setting);
  return f;
}

}  // namespace kx

/*
 * Checks how the default font is chosen, how font names are matched to the installed ones, and how
 * a form's font is passed on to its controls. Where it can, a test supplies its own list of
 * installed fonts, so the result does not hang on the machine. The tests that use real fonts
 * compare two routes to the same answer or first ask what the system really gives.
 */
#include "foundations/formfont_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include "support/qtenv.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// The order of preference decides, not the order of the installed list: Segoe UI wins though
// Tahoma stands before it.
TEST(FormFont, DefaultFontIsFirstInstalledOfThePreferredThreeAtTenPoints) {
  const std::string menu = QApplication::font("QMenu").family().toStdString();
  struct Case {
    QStringList installed;
    std::string expected;
  } cases[] = {
      {{"Courier", "Tahoma", "arial"}, "arial"},  // installed spelling wins
      {{"Tahoma", "Segoe UI"}, "Segoe UI"},
      {{"Courier", "TAHOMA"}, "TAHOMA"},
      {{"Courier", "Helvetica"}, menu},  // none of the three: the menu font
      {{}, menu},
  };
  for (const Case& c : cases) {
    // An odd size and bold are set first, so that anything kept from the old font would show.
    QFont f(QStringLiteral("Something"), 22);
    f.setBold(true);
    SetDefaultFontFrom(f, c.installed);
    EXPECT_EQ(f.family().toStdString(), c.expected) << c.installed.join(",").toStdString();
    EXPECT_EQ(f.pointSize(), 10);
    // A copy of the menu font: nothing of the old font survives.
    EXPECT_EQ(f.bold(), QApplication::font("QMenu").bold());
  }
}

TEST(FormFont, InstalledNameMatchesIgnoringCase) {
  const QStringList installed = {"DejaVu Sans", "Liberation Serif"};
  std::string name = "dejavu sans";
  EXPECT_TRUE(InstalledFontNameIn(name, installed));
  EXPECT_EQ(name, "DejaVu Sans");
  // Part of a name is no match, and a failed search leaves the name as it was.
  name = "DejaVu";
  EXPECT_FALSE(InstalledFontNameIn(name, installed));
  EXPECT_EQ(name, "DejaVu");

  std::string first;
  // The wanted list sets the order: DejaVu Sans is installed first but wanted last, so it loses.
  FirstInstalledFontIn({"Nope", "liberation serif", "DejaVu Sans"}, installed, first);
  EXPECT_EQ(first, "Liberation Serif");
}

TEST(FormFont, RealFontListAgreesWithDefaultFontName) {
  std::string name;
  DefaultFontName(name);
  QFont f;
  SetDefaultFont(f);
  EXPECT_EQ(f.family().toStdString(), name);
  EXPECT_EQ(f.pointSize(), 10);
}

TEST(FormFont, ApplyFormFontGivesTheNameAndKeepsSizeAndStyle) {
  QWidget form;
  // The families need not exist, since family() returns the name asked for and not the face found.
  form.setFont(QFont(QStringLiteral("FormFamily"), 10));
  auto* label = new QLabel(QStringLiteral("bold"), &form);
  QFont lf(QStringLiteral("Other"), 14);
  lf.setBold(true);
  label->setFont(lf);
  // The button with an icon gets margins of 2, the one without keeps 0.
  auto* glyph = new QPushButton(QStringLiteral("OK"), &form);
  glyph->setIcon(QIcon(QPixmap(16, 16)));
  auto* plain = new QPushButton(QStringLiteral("Cancel"), &form);

  ApplyFormFont(&form);
  EXPECT_EQ(label->font().family(), "FormFamily");
  EXPECT_TRUE(label->font().bold());
  EXPECT_EQ(label->font().pointSize(), 14);
  EXPECT_EQ(glyph->font().family(), "FormFamily");
  EXPECT_EQ(glyph->contentsMargins(), QMargins(2, 2, 2, 2));
  EXPECT_EQ(plain->contentsMargins(), QMargins(0, 0, 0, 0));
  ApplyFormFont(nullptr);  // no window: nothing to do
}

// Text in columns needs a fixed-pitch face whatever the machine has: the
// family asked for when it gives one, else a fixed-pitch stand-in of the same
// size and style; a proportional family chosen on purpose stays.
TEST(FormFont, FixedPitchFontFallsBackOnlyWhenItMust) {
  for (const char* family : {kFixedFontName, "No Such Family At All", "Fixedsys"}) {
    QFont asked{QString::fromLatin1(family)};
    asked.setPointSize(11);
    asked.setBold(true);
    const QFont f = FixedPitchFont(asked);
    // QFontInfo tells which face is really used, where the QFont would only repeat the request.
    EXPECT_TRUE(QFontInfo(f).fixedPitch()) << family << " gave " << QFontInfo(f).family().toStdString();
    EXPECT_EQ(f.pointSize(), 11) << family;
    EXPECT_TRUE(f.bold()) << family;
  }
  QFont fixed(QStringLiteral("DejaVu Sans Mono"));
  if (QFontInfo(fixed).fixedPitch()) {
    EXPECT_EQ(FixedPitchFont(fixed).family(), fixed.family());
  }
  QFont chosen(QStringLiteral("DejaVu Sans"));
  if (QFontInfo(chosen).family() == chosen.family() && !QFontInfo(chosen).fixedPitch()) {
    EXPECT_EQ(FixedPitchFont(chosen).family(), chosen.family());
  }
}

}  // namespace

}  // namespace KX_TEST_FILE

#include "foundations/bytetext_gui.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "support/qtenv.h"
#include "support/refusal.h"

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using testutil::BoxAfter;
using testutil::PasteText;
using testutil::TypeText;

const QString U(const char* s) { return QString::fromUtf8(s); }

TEST(ByteText, TheMessageNamesEachCharacterOnceAndOffersPlainForms) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"\u20ac", "The file cannot hold: \"\u20ac\""},
      {"\u03a9mega", "The file cannot hold: \"\u03a9\""},
      {"b\u00e9ta \u2013 x", "The file cannot hold: \"\u2013\"; type \"-\" for \"\u2013\""},
      {"\u201cq\u201d", "The file cannot hold: \"\u201c\", \"\u201d\"; type \"\"\" for \"\u201c\", \"\"\" for \"\u201d\""},
      {"\u2212" "5", "The file cannot hold: \"\u2212\"; type \"-\" for \"\u2212\""},
      {"\u0141\u00f3d\u017a \u0141", "The file cannot hold: \"\u0141\", \"\u017a\""},
      {"a\U0001F600b", "The file cannot hold: \"\U0001F600\""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(CanHoldText(U(c.text))) << c.text;
    EXPECT_EQ(CannotHoldMessage(U(c.text)), U(c.message)) << c.text;
  }
  // Every byte is held, and comes back as itself.
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_TRUE(CanHoldText(BytesText(all)));
  EXPECT_EQ(TextBytes(BytesText(all)), all);
}

// The box says why the character is refused: in a window that names no holder
// (a name or text of a file or a setting), that the text is single-byte and
// what to do; a window that names its holder gives its own words instead.
TEST(ByteText, TheRefusalSaysWhyInEveryWindow) {
  const QString bytesWhy = U("Names and texts here are kept as single-byte (Latin-1) text, which has no such "
                             "character: type it otherwise (such as \"EUR\" for \"\u20ac\") or leave it out.");
  QWidget plainWindow, chartWindow;
  SetTextHolder(&chartWindow, U("The chart"), U("A chart's labels are single-byte text."));
  struct Case {
    QWidget* window;
    const char* box;
    QString more;
  } cases[] = {
      {&plainWindow, "The file cannot hold: \"\u20ac\"", bytesWhy},
      {&chartWindow, "The chart cannot hold: \"\u20ac\"\nA chart's labels are single-byte text.", QString()},
  };
  for (const Case& c : cases) {
    auto* name = new QLineEdit(c.window);
    GuardByteText(name);
    c.window->show();
    name->setFocus();
    QString more;
    const QString box = BoxAfter([&] { TypeText(name, U("Prix\u20ac")); }, &more);
    EXPECT_EQ(box, U(c.box));
    EXPECT_EQ(more, c.more);
    EXPECT_EQ(name->text(), U("Prix"));
    c.window->hide();
  }
}

// A guarded line edit (alone, with a number validator, or in a combo box)
// keeps a typed or pasted text it can hold and refuses the rest whole.
TEST(ByteText, GuardedFieldsKeepOrRefuseTypedAndPastedText) {
  QWidget top;
  auto* plain = new QLineEdit(&top);
  auto* number = new QLineEdit(&top);
  number->setValidator(new QIntValidator(-99, 99, number));
  auto* combo = new QComboBox(&top);
  combo->setEditable(true);
  GuardByteText(plain);
  GuardByteText(number);
  GuardByteText(combo);
  top.show();
  struct Case {
    QLineEdit* edit;
    const char* text;
    const char* kept;     // the field's text afterwards
    const char* message;  // the box, if any
  } cases[] = {
      {plain, "caf\u00e9", "caf\u00e9", ""},
      {plain, "\u03a9mega", "", "The file cannot hold: \"\u03a9\""},
      {plain, "\u201cq\u201d", "", "The file cannot hold: \"\u201c\", \"\u201d\"; type \"\"\" for \"\u201c\", \"\"\" for \"\u201d\""},
      {number, "-5", "-5", ""},
      {number, "\u2212" "5", "", "The file cannot hold: \"\u2212\"; type \"-\" for \"\u2212\""},
      {combo->lineEdit(), "\u20ac", "", "The file cannot hold: \"\u20ac\""},
  };
  for (const Case& c : cases) {
    for (bool paste : {false, true}) {
      c.edit->clear();
      c.edit->setFocus();
      const QString box = BoxAfter([&] {
        if (paste)
          PasteText(c.edit, U(c.text));
        else
          TypeText(c.edit, U(c.text));
      });
      if (paste) {
        EXPECT_EQ(c.edit->text(), U(c.kept)) << c.text;
      } else {
        // Typed one by one: the characters the file holds stay.
        QString expect;
        for (QChar ch : U(c.text))
          if (ch.unicode() <= 0xFF) expect += ch;
        EXPECT_EQ(c.edit->text(), expect) << c.text;
      }
      EXPECT_EQ(box, U(c.message)) << c.text << (paste ? " pasted" : " typed");
      EXPECT_FALSE(c.edit->text().contains('?')) << c.text;
    }
  }
}

TEST(ByteText, TheTextEditorRefusesTypedAndPastedText) {
  TByteTextEdit edit;
  edit.show();
  edit.setFocus();
  EXPECT_EQ(BoxAfter([&] { TypeText(&edit, U("Zoll \u20ac")); }), U("The file cannot hold: \"\u20ac\""));
  EXPECT_EQ(edit.toPlainText(), U("Zoll "));
  EXPECT_EQ(BoxAfter([&] { PasteText(&edit, U("5% \u2013 x")); }),
            U("The file cannot hold: \"\u2013\"; type \"-\" for \"\u2013\""));
  EXPECT_EQ(edit.toPlainText(), U("Zoll "));
  EXPECT_EQ(BoxAfter([&] { PasteText(&edit, U("b\u00e9ta")); }), QString());
  EXPECT_EQ(edit.toPlainText(), U("Zoll b\u00e9ta"));
  // Read-only, it takes nothing and says nothing.
  edit.setReadOnly(true);
  EXPECT_EQ(BoxAfter([&] { TypeText(&edit, U("\u20ac")); }), QString());
  EXPECT_EQ(edit.toPlainText(), U("Zoll b\u00e9ta"));
}

// An editor's text is read back byte for byte, each line as it stands: the
// no-break space (A0, the second byte of a UTF-8 "\xc3\xa0") was made a blank.
TEST(ByteText, AnEditorsTextComesBackByteForByte) {
  std::string bytes;
  for (int c = 0x20; c <= 0xff; ++c) bytes += static_cast<char>(c);
  const std::string text = bytes + "\n\xc3\xa0 la carte\xa0!\n\nlast";
  TByteTextEdit edit;
  edit.setPlainText(BytesText(text));
  EXPECT_EQ(TextBytes(EditorText(&edit)), text);
  // Typed and pasted, as the editor takes them.
  TByteTextEdit typed;
  typed.show();
  typed.setFocus();
  QTest::keyClicks(&typed, U("a\u00a0b"));
  QTest::keyClick(&typed, Qt::Key_Return);
  QTest::keyClicks(&typed, U("c"));
  EXPECT_EQ(TextBytes(EditorText(&typed)), "a\xa0" "b\nc");
  EXPECT_EQ(EditorText(nullptr), QString());
}

}  // namespace

}  // namespace KX_TEST_FILE

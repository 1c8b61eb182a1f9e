/*
 * Supplies the editor's tips and the wording of the hint for a declaration. The tips come in turn,
 * by a counter that the caller keeps, while a heading is drawn independently, so the two tables
 * are not paired. GlossHintText works apart from them: it trims a statement, puts the word from
 * KindName in front where it is lacking, and limits the length.
 */
#include "editor/edhints.h"

#include <chrono>
#include <random>

#include "platform/textutil.h"

namespace kx {
namespace {

// Control characters such as tabs and line ends count as blanks too. The casts keep bytes from
// 0x80 up from comparing as negative, and so as blanks, where char is signed. Text of blanks alone
// gives an empty string, since b stops at e.
std::string TrimBlanks(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

}  // namespace

// The order here is the order of showing. The size is fixed by kNumHints, so change both together:
// a surplus text does not compile, and a missing one leaves a null pointer that NextHint would
// turn into a string.
const std::array<const char*, kNumHints> HintTexts = {
    "if you use Quillet more than occasionally, you could save time by learning to use it better!\r\nWhy not look through the top level menu commands and discover what they all do?",
    "when Quillet opens a VLD file, it reads no INF or MNC file older than the VLD file; such files are left as they are, for the next Check to replace.",
    "Quillet makes good-looking print-outs of VLD files.",
    "if you paste all or part of a VLD file into Word, syntax highlighting is preserved.\r\nControl this with \"Paste Special\".",
    "function keys F1 to F10 act as shortcut keys:\r\n\r\n      F1  Help\r\n      F3  Repeat Search\r\n      F4  VELDO check\r\n      F5  Find next error\r\n      F6  See warnings\r\n      F7  Gloss/cross-reference\r\n      F8  Open INF file\r\n      F9  Open LOG file\r\n      F10 Run VELDO from STI.",
    "many a mickle makes a muckle.",
    "lines in a VLD file must not exceed a certain length. Quillet shows that limit with a vertical grey line.",
    "you can drag selected text to another spot in the same file.",
    "you can hurt yourself if you run with scissors.",
    "the File..Open dialog allows you to select and open several files at once.",
    "you can \"mark your place\" and return there later by inserting a bookmark.",
    "the panel at the left of the Status bar (at bottom) show cursor position (line/column). Click there to go to any other line, or to return to where you were before.",
    "within Help (press F1), you can use the buttons marked \">>\" and \"<<\" to page through the whole Help file. Or, use Contents button to list all topics.",
    "empty barrels make the most noise.",
    "Quillet creates for you tables of variables, coefficients and equations, which you can use to document your model: use Tools..Generate Documentation",
    "if you are viewing a VLD file, the Gloss button produces a list showing every occurrence of the coefficient, variable or set name at the current cursor position. Click on the red line numbers to get to that spot.",
    "you can run Quillet from the DOS command line, eg:\r\n      quillet mymodel.vld",
    "when Quillet is running, you can open files by dragging them from Explorer to the menu bar area.",
    "whenever you use Quillet to run VELDO, the VLD file is automatically saved to disk.",
    "whenever you use Quillet to run VELDO, LOG and INF files matching the current VLD are automatically closed.",
    "KALDREX leaves scores of junk files on your hard disk. Fight back with Tools...Delete.",
    "VELDO code is clearer if you use different brackets for different purposes:\r\n\r\n      {   } to enclose Sums,\r\n      [   ] to group terms and expressions,\r\n      (   ) elsewhere.\r\n\r\n      For  example:\r\n[TINY+VTOT]*ptot = Sum{i,IND, [V1MAT(i)+V1PRIM(i)]*p1tot(i)};",
    "Quillet is good for viewing and editing CMF files.",
    "right-click on the short file name on notebook tabs to see full filepath.",
    "suggestions by users have led to many Quillet improvements. If you have an idea, please contact the author (address in on-line Help).",
    "the online Help contains examples of VELDO code and CMF syntax which you can copy and paste into your file.",
    "when a file is open, the two tiny buttons at the left of the Status bar (at bottom) can be used to adjust font size.",
    "there is no largest prime number.",
    "the warnings that VELDO generates are IMPORTANT - they often point to your mistakes.\r\nAcquire the following two good habits:\r\n      Always look at the warnings.\r\n      Modify your code so there are no warnings.\r\nThese habits will save you a great deal of pain in the long run.",
    "you can double-click on a word to select it,\r\nor TRIPLE-click to select the whole line.",
    "if you have several files open, you can tell which ones are modified -\r\n      their names appear in dark red.",
    "you can use the Orvane command \"Export..Create VELDO Code\" to write VELDO programs for manipulating data.",
    "\"Programs\" menu-item lets you launch a DOS-box in any folder you want.\r\nRight-click the DOS icon to choose the folder.",
    "you can use these keyboard short-cuts:\r\n\r\n      End             \t\tMoves to the end of a line\r\n      Home            \tMoves to the start of a line\r\n      Ctrl+Left Arrow \tMoves one word left\r\n      Ctrl+Right Arrow\tMoves one word right\r\n      Ctrl+Home       \tMoves to start of file\r\n      Ctrl+End        \tMoves to end of file\r\n      Ctrl+Tab        \tMoves to next open file\r\n      Ctrl+Z          \t\tUndo last change",
    "you can right-click on a variable or coefficient name to instantly open the Gloss window.",
};

// As with the tips, kNumHeadings must match the number of entries, because HintHeading may pick
// any index below it. Entry 0 is also the fallback for a draw out of range.
const std::array<const char*, kNumHeadings> HintHeadings = {
    "Did you know that...", "Are you aware that...", "Have you heard that...", "Knowledge is power:",
    "Test this feature...", "According to rumour...", "The word is...", "Noticed this ?",
    "Believe it or not!", "Don't bother reading this:", "My hair-dresser told me...",
    "Methought a Voice within the Tavern cried...", "Tell it not in Gath...",
    "Heard it on the grapevine...", "You won't hear this on CNN...", "Professional secret...",
    "Message from planet Xenu...", "Res accedent lumina rebus...", "May I suggest...",
    "Did you realize that...",
};

std::string NextHint(int32_t& counter) {
  // The check comes before the use, so the counter may rest one past the end: 35 returns the last
  // tip and leaves 36, which the next call turns into 1. A fresh counter of 0 also starts at the
  // first tip.
  if (counter < 1 || counter > kNumHints) counter = 1;
  std::string hint = HintTexts[static_cast<std::size_t>(counter - 1)];
  ++counter;
  return hint;
}

std::string HintHeading(const std::function<int()>& draw) {
  int i;
  if (draw) {
    i = draw();
  } else {
    // The generator is made anew for each call, so no state is kept between headings.
    std::mt19937 gen(static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count()));
    i = std::uniform_int_distribution<int>(0, kNumHeadings - 1)(gen);
  }
  // Only a draw given by the caller can be out of range; the distribution includes both its ends,
  // 0 and kNumHeadings - 1.
  if (i < 0 || i >= kNumHeadings) i = 0;
  return HintHeadings[static_cast<std::size_t>(i)];
}

// Index 0 doubles as the answer for kinds outside the table, so the result is never empty.
std::string KindName(int kind) {
  static const std::array<const char*, 6> names = {"???", "Variable", "Coefficient", "Set", "Equation", "File"};
  return kind >= 0 && kind <= 5 ? names[static_cast<std::size_t>(kind)] : names[0];
}

std::string GlossHintText(const std::string& statement, int kind) {
  if (kind < 1 || kind > 5) return {};
  std::string text = TrimBlanks(statement);
  if (text.empty()) return {};
  const std::string kn = KindName(kind);
  // The comparison ignores ASCII case and looks only at the start of the text. With kind 1, "x(i)"
  // becomes "Variable x(i)", while "variable x(i)" stays as written.
  if (UpperAscii(text).rfind(UpperAscii(kn), 0) != 0) text = kn + " " + text;
  // The length is taken after the kind name has been added. A text of 230 bytes keeps its first
  // 200 and gains the five of the mark; the final trim drops the last blank, leaving 204.
  if (text.size() > 200) text = text.substr(0, 200) + " ... ";
  return TrimBlanks(text);
}

}  // namespace kx

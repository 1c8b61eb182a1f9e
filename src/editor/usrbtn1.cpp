/*
 * Keeps the settings of the user buttons, moves them to and from an ini file, and starts the
 * program that a button names. A button number reaches its record through UsrBtn, so a number
 * outside 1..3 stores, saves and prepares nothing. RunUsrBtn first calls PrepareUsrBtn, which
 * expands the placeholders into the Exp fields of UsrBtnTable, and then starts the process from
 * those fields. There is one set of Exp fields for all buttons, so each preparation overwrites the
 * one before.
 */
#include "editor/usrbtn1.h"

#include <vector>

#include "editor/edtools.h"
#include "foundations/msgsink.h"
#include "foundations/vyutil.h"
#include "platform/inifile.h"
#include "platform/process.h"

namespace kx {

TUsrBtnTable UsrBtnTable{{TUsrBtnRec{"Btn1", "", "", ""}, TUsrBtnRec{"Btn2", "", "", ""}, TUsrBtnRec{"Btn3", "", "", ""}}, "", "", ""};

namespace {

std::string Section(int n) { return "UsrBtnPref" + std::to_string(n); }

// The slash is dropped except for the root: "/w/m.tab" gives "/w", "/m.tab" gives "/", and a bare
// name gives an empty string.
std::string Folder(const std::string& file) {
  const auto slash = file.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string NameOnly(const std::string& file) {
  const auto slash = file.find_last_of('/');
  return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Looks only behind the last slash, so "/a.b/c" has no extension; "/a/m.x.tab" gives ".tab", dot
// included.
std::string ExtOf(const std::string& file) {
  const std::string name = NameOnly(file);
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Paths on this system carry no drive; a name written with one keeps it.
std::string DriveOf(const std::string& file) {
  return file.size() >= 2 && file[1] == ':' ? file.substr(0, 2) : std::string();
}

}  // namespace

TUsrBtnRec* UsrBtn(int n) {
  if (n < 1 || n > kNumUsrBtns) return nullptr;
  return &UsrBtnTable.Btns[static_cast<std::size_t>(n - 1)];
}

void SetUsrBtn(int n, const std::string& title, const std::string& cmd, const std::string& dir,
               const std::string& parms) {
  TUsrBtnRec* b = UsrBtn(n);
  if (!b) return;
  // Longer text is cut without a message; the limits count bytes.
  b->Title = title.substr(0, 8);
  b->BtnCmd = cmd.substr(0, 255);
  b->StrtDir = dir.substr(0, 255);
  b->Parms = parms.substr(0, 255);
}

void LoadUsrBtn(const IniFile& ini, int n) {
  const std::string s = Section(n);
  // Loading through SetUsrBtn applies the field limits to hand-edited ini text as well.
  SetUsrBtn(n, ini.ReadString(s, "Title", "Btn" + std::to_string(n)), ini.ReadString(s, "BtnCmd", ""),
            ini.ReadString(s, "StrtDir", ""), ini.ReadString(s, "Parms", ""));
}

void SaveUsrBtn(IniFile& ini, int n) {
  const TUsrBtnRec* b = UsrBtn(n);
  if (!b) return;
  const std::string s = Section(n);
  ini.WriteString(s, "Title", b->Title);
  ini.WriteString(s, "BtnCmd", b->BtnCmd);
  ini.WriteString(s, "StrtDir", b->StrtDir);
  ini.WriteString(s, "Parms", b->Parms);
}

std::string ExpandUsrBtnText(const std::string& text, const std::string& activeFile,
                             const std::string& programFile) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A percent sign at the very end, or before an unknown letter, is copied as it stands. With
    // "/w/m.tab" active, "%p/out%t" becomes "/w/out.tab".
    if (text[i] == '%' && i + 1 < text.size()) {
      const char c = text[i + 1];
      std::string value;
      bool known = true;
      switch (c) {
        case 'f': value = activeFile; break;
        case 'd': value = DriveOf(activeFile); break;
        case 'p': value = Folder(activeFile); break;
        case 'n': value = ExtractFileNameNoExt(NameOnly(activeFile)); break;
        case 't': value = ExtOf(activeFile); break;
        case 'B': value = Folder(programFile); break;
        default: known = false;
      }
      if (known) {
        out += value;
        // Steps over the letter; the loop's own increment steps over the percent sign.
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void PrepareUsrBtn(const std::string& activeFile, const std::string& programFile, int n) {
  const TUsrBtnRec* b = UsrBtn(n);
  if (!b) return;
  std::string dir = b->StrtDir.empty() ? Folder(activeFile) : ExpandUsrBtnText(b->StrtDir, activeFile, programFile);
  // Covers an active file without a folder as well as a start folder that is not there: the
  // program then starts in the current directory.
  if (!SafeDirExists(dir)) dir = ".";
  UsrBtnTable.ExpStrtDir = dir;
  UsrBtnTable.ExpCmd = ExpandUsrBtnText(b->BtnCmd, activeFile, programFile);
  // The dummy word "x" stands where a program name would, and the loop below starts at 1 to leave
  // it out.
  std::vector<std::string> args = SplitCommandLine("x " + b->Parms);
  std::string parms;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!parms.empty()) parms += ' ';
    // Quoting comes after the expansion, because the blanks that call for it may come from the
    // file name.
    parms += QuoteCommandLineArg(ExpandUsrBtnText(args[i], activeFile, programFile));
  }
  UsrBtnTable.ExpParms = parms;
}

bool RunUsrBtn(const std::string& activeFile, const std::string& programFile, int n) {
  PrepareUsrBtn(activeFile, programFile, n);
  const TUsrBtnTable& t = UsrBtnTable;
  // Tests the expanded text, so a command of just "%f" with no active file ends here too.
  if (t.ExpCmd.empty()) {
    ShowMsg(MsgKind::Error, kNoCommandMsg, true, kUsrBtnHelp);
    return false;
  }
  TProcessInformation pi;
  std::string why;
  // The user's own program, shown: it runs on its own, as the user started it.
  if (!StartProcess(nullptr, t.ExpCmd, t.ExpParms, pi, kShow, t.ExpStrtDir, ChildKind::Window, "", &why)) {
    ShowMsg(MsgKind::Error, LaunchFailText(t.ExpCmd, t.ExpParms, t.ExpStrtDir, why), true, kUsrBtnHelp);
    return false;
  }
  ReleaseProcess(pi);
  return true;
}

}  // namespace kx

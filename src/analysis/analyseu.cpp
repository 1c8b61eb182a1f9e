/*
 * Holds the parts of the analysis window that need no widgets: layout arithmetic, label texts, the
 * settings file, the reservation of a base name and the handling of file names from the command
 * line. The functions share no state and work from their arguments and the file system. Settings
 * travel in TAnSettings, which ReadAnalysisIni fills and WriteAnalysisIni stores under the same
 * keys. CommandLineSolution turns a typed name into a path, CommandLineInputs lists the files a
 * run would read, and OutputRefusal tests an output name against such a list.
 */
#include "analysis/analyseu.h"

#include "hardata/anutil.h"
#include "platform/inifile.h"
#include "platform/outputcheck.h"
#include "platform/pathcase.h"
#include "platform/textutil.h"
#include "platform/userfile.h"
#include "platform/newentry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kx {

namespace fs = std::filesystem;

TAnLayout AnalyseLayout(int sw, int sh, int cw, int ch) {
  TAnLayout l;
  const int H = sh > 700 ? 16 : sh > 500 ? 14 : 12;
  l.FontHeight = H;
  // Whole-number arithmetic throughout. A 1920 by 1080 screen gives H 16, gap u 21, full width a
  // 1794, line height e 24, button width t 136 and top offset d 10.
  const int u = sw / 88, a = sw - 6 * u, e = 3 * H / 2, t = 17 * H / 2, d = u / 2;
  const int f = d + 3 * e, g = d + 2 * e;
  l.TopLabel1 = {u, d, a, 2 * e};
  l.SubtotSelectedButton1 = {a - 10 * H - d, g, 8 * H, e};
  const int h = a / 2 + 8 * u;
  l.SubtotListBox1 = {h, f, a - h - d, 11 * e / 2};
  l.FileLabel1 = {u, f, 5 * H, e};
  l.ChangeSolMinFileBtn = {u + 5 * H, f, t, e};
  // Each row starts where the one before it ends, so a changed height must be carried down this
  // chain.
  const int y1 = f + e + u, y2 = y1 + e + u, y3 = y2 + e + u, y4 = y3 + e, y5 = y4 + 2 * e;
  l.SolutionFileLabel = {u, y1, a, e};
  l.CoeffValuesFileLabel = {u, y2, a, e};
  l.ClosureLabel1 = {u, y3, a, e};
  l.PleaseWaitLabel = {u, y4, a, e};
  l.ExpressionLabel1 = {u, y5, t, e};
  // The buttons follow the expression label in steps of u + t. With u 21 and t 136 the label ends
  // at 157, where the first button starts; the second starts at 314.
  for (int k = 1; k <= 5; ++k) l.Buttons[k - 1] = {k * (u + t), y5, t, e};
  const int y6 = y5 + e + u;
  // The memo alone is sized from the client area, so it takes up what is left below the buttons
  // when the window is resized.
  l.ExpressionMemo = {u, y6, cw - 2 * u, ch - y6 - u};
  return l;
}

void AnalyseMinimumSize(int sw, int sh, int& w, int& h) {
  w = static_cast<int>(std::lround(0.7 * sw));
  h = static_cast<int>(std::lround(0.8 * sh));
}

TAnLabels AnalyseFormLabels(const TAnLabelInput& in) {
  TAnLabels l;
  const bool loadedSl4 = in.LoadedKind == "sl4";
  // The order of the cases matters: a solution kind of sl4 wins over what is loaded, and the
  // three-file texts are reached only with an sl4 already loaded.
  if (in.SolutionKind == "sl4") {
    l.Solution = "Solution file : " + in.SolutionFile;
    l.CoeffValuesShown = true;
    l.CoeffValues = "Coeff Values file : " + in.CoeffValuesFile;
  } else if (!loadedSl4 && in.SolutionKind == "cvl") {
    l.Solution = "CVL file : " + in.SolutionFile;
  } else if (!loadedSl4) {
    l.Solution = "Solution file : " + in.SolutionFile;
  } else if (in.CmdSlcGiven && in.CmdSolGiven) {
    l.Solution = "Solution from SOL file : \n   " + in.SolFile;
    l.CoeffValuesShown = true;
    l.CoeffValues = "Coeff Values file : \n   " + in.CoeffValuesFile;
    l.ClosureShown = true;
    l.Closure = "Closure taken from file : " + in.SolutionFile;
  } else {
    l.Solution = "Solution file : " + in.SolutionFile;
    l.CoeffValuesShown = true;
    l.CoeffValues = "Coeff Values file : " + in.CoeffValuesFile;
  }
  if (loadedSl4 && in.CmdSlcGiven && in.CmdSolGiven && in.SolFileExists) {
    l.Caption = "Dravik - " + in.SolFile;
    l.CaptionFileName = in.SolFile;
    l.ViewerCaption = "Orvane and Dravik - " + in.SolFile;
  } else if (in.SolutionFileExists) {
    l.Caption = "Dravik - " + in.SolutionFile;
    l.CaptionFileName = in.SolutionFile;
  } else {
    l.Caption = "Dravik";
  }
  return l;
}

// printf gives the exponent at least two digits; it is rewritten with four, and a number without a
// minus sign gets a leading blank. The default value becomes -9.99111083984375E+0002. A value
// printed without an E, such as an infinity, is returned as printed.
std::string ConditionFalseText(float value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14E", static_cast<double>(value));
  std::string s = buf;
  const auto e = s.find('E');
  if (e == std::string::npos) return s;
  const char sign = s[e + 1];
  const int exponent = std::atoi(s.c_str() + e + 2);
  char tail[16];
  std::snprintf(tail, sizeof tail, "E%c%04d", sign, exponent);
  std::string mant = s.substr(0, e);
  if (mant[0] != '-') mant = " " + mant;
  return mant + tail;
}

std::string ConditionFalseRefusedText(const std::string& file, const std::string& stored) {
  return "Value If Condition False in " + file + " is " + stored +
         ", too large to be stored in single precision.\nThe default value -999.111084 is used instead.";
}

bool ReadAnalysisIni(const std::string& file, TAnSettings& s) {
  std::error_code ec;
  if (file.empty() || !fs::exists(file, ec)) return false;
  IniFile ini(file);
  const int version = ini.ReadInteger("Options", "DravikVersion", 0);
  // A folder stored by a version below 220 is not read, and TempDirRead tells the caller so.
  s.TempDirRead = version >= 220;
  if (s.TempDirRead) s.TempDir = ini.ReadString("Environment", "TempDir", "");
  s.DistinguishExogEndog = ini.ReadBool("Options", "Distinguish Exog Endog", true);
  s.WarnAboutTempDirName = ini.ReadBool("Options", "Warn about Temp Dir name", true);
  s.SolutionFile = ini.ReadString("Environment", "Solution file", "");
  std::string v = ini.ReadString("Environment", "Value If Condition False", "");
  while (!v.empty() && v.front() == ' ') v.erase(0, 1);
  // An empty entry, or one that is not a number, leaves the value that s came with. A number that
  // turns out infinite is kept as text for a later notice.
  if (!v.empty()) {
    float f = 0;
    int code = 0;
    PCharToSingle(v.c_str(), f, code);
    // An infinity would fill every false cell of every result.
    if (code == 0 && std::isfinite(f))
      s.ConditionFalseValue = f;
    else if (code == 0)
      s.ConditionFalseRefused = v;
  }
  s.NoMoreCloseDownQuestions = ini.ReadBool("Options", "No More Close Down Save Questions", false);
  s.LoadLinVldOption = ini.ReadBool("Options", "Load Lin VLD File If Are Levels Eq", true);
  return true;
}

bool WriteAnalysisIni(const std::string& file, const TAnSettings& s, std::string& err) {
  IniFile ini(file);
  ini.WriteString("Environment", "Solution file", s.SolutionFile);
  ini.WriteString("Environment", "TempDir", s.TempDir);
  ini.WriteBool("Options", "Distinguish Exog Endog", s.DistinguishExogEndog);
  ini.WriteBool("Options", "Warn about Temp Dir name", s.WarnAboutTempDirName);
  // The version goes into the file with the settings, so that the next read accepts the stored
  // folder: 294 passes the test for 220.
  ini.WriteInteger("Options", "DravikVersion", AnalyseDravikVersion);
  ini.WriteString("Environment", "Value If Condition False", ConditionFalseText(s.ConditionFalseValue));
  ini.WriteBool("Options", "No More Close Down Save Questions", s.NoMoreCloseDownQuestions);
  ini.WriteBool("Options", "Load Lin VLD File If Are Levels Eq", s.LoadLinVldOption);
  return ini.UpdateFile(err);
}

KX_DOOR_FUNCTION("reserves the name of a work file, made through the creation door")
bool ReserveBaseName(const std::string& folder, std::string& baseName, std::string& baseNameFile,
                     std::string& err) {
  for (int n = 1; n < 100000; ++n) {
    const std::string name = "an" + std::to_string(n);
    const std::string path = CombinePath(folder, name + ".txt");
    // Exclusive creation keeps two runs from taking the same number. An existing file moves the
    // search on to the next number; any other error ends it, as it would most likely come back for
    // each name.
    const int fd = CreateFile(path, O_WRONLY | O_EXCL);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      err = "Cannot create file " + path + " [TxtCreate]";
      return false;
    }
    const std::string line = name + "\n";
    // A short write or a failed close counts as a failure, and the file is then removed so that it
    // does not hold the name.
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
      ::unlink(path.c_str());
      err = "Cannot create file " + path + " [TxtCreate]";
      return false;
    }
    baseName = name;
    baseNameFile = path;
    return true;
  }
  err = "No free base name in " + folder;
  return false;
}
KX_DOOR_END

std::string CommandLineSolution(const std::string& positional, const std::string& currentFolder) {
  std::string name = positional;
  if (name.empty() || name[0] == '%') return "";
  // The size test keeps a single quote character from being taken for a pair.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  if (name.empty()) return "";
  fs::path p(name);
  if (p.is_relative()) p = fs::path(currentFolder) / p;
  if (!p.has_extension()) {
    // A folder typed as the solution is told as the folder, not as a
    // solution file of its name that does not exist.
    std::error_code ec;
    // The suffix is added to the whole path: sim in /data becomes /data/sim.sl4. If /data/sim is a
    // folder and /data/sim.sl4 does not exist, the folder's own path is kept.
    fs::path sl4 = p;
    sl4 += ".sl4";
    if (!fs::is_directory(p, ec) || fs::exists(sl4, ec)) p = sl4;
  }
  return p.lexically_normal().string();
}

std::vector<std::string> CommandLineInputs(const std::string& solution, const std::string& slc,
                                           const std::string& sol, const std::string& textFile,
                                           const std::string& currentFolder) {
  std::vector<std::string> inputs;
  // With all three names given, the solution is used as typed and the other two are resolved
  // against its folder. Otherwise the solution's folder is searched for companions.
  const bool three = !solution.empty() && !slc.empty() && !sol.empty();
  const std::string sl4 = three ? solution : CommandLineSolution(solution, currentFolder);
  if (!sl4.empty()) {
    inputs.push_back(sl4);
    const std::string folder = fs::path(sl4).parent_path().string();
    if (three) {
      inputs.push_back(ResolvePathIn(folder, slc));
      inputs.push_back(ResolvePathIn(folder, sol));
    } else {
      // The companions the load may pick, whatever their letter case.
      const std::string stem = LowerAscii(fs::path(sl4).stem().string());
      std::error_code ec;
      // A folder that cannot be opened sets ec and yields no entries, so the solution is then
      // listed alone. An empty folder name stands for the current folder.
      for (const auto& de : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string fn = LowerAscii(de.path().filename().string());
        for (const char* e : {".slc", ".udc", ".avc"})
          if (fn == stem + e) inputs.push_back(de.path().string());
      }
    }
  }
  if (!textFile.empty()) inputs.push_back(textFile);
  return inputs;
}

std::string OutputRefusal(const std::string& output, const std::vector<std::string>& inputs,
                          const TOwnFiles& own) {
  const std::string why = OutputRefusalReason(output, inputs, own);
  return why.empty() ? why : "Dravik cannot write its result to " + output + ": " + AsSentence(why);
}

}  // namespace kx

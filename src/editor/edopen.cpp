#include "editor/edopen.h"

#include "foundations/lheyfile.h"
#include "foundations/savename.h"
#include "foundations/vyutil.h"
#include "platform/inputfile.h"
#include "platform/outputcheck.h"
#include "platform/userfile.h"

namespace kx {

std::string UnviewableWhy(const std::string& name) {
  const std::string ext = UpperExtOf(name);
  if (ext == ".EXE") return "Quillet cannot view EXE file:\n" + name;
  if (ext == ".SL4") return "Quillet cannot view SL4 file:\n" + name + "\nPlease use Pellane instead";
  return {};
}

bool CheckOpenName(std::string& name, const TOwnFiles& own, const TAskHook& ask) {
  if (!name.empty() && name[0] == '#') name.erase(0, 1);
  // A bare name keeps its real folder: backups and saves go beside the file.
  if (!name.empty() && name.front() != '/') name = ExpandFileNameIn("", name);
  if (name.find_first_of("*?") != std::string::npos) {
    ShowMsg(MsgKind::Warning, "Invalid filename:\n" + name);
    return false;
  }
  const std::string ext = UpperExtOf(name);
  if (const std::string why = UnviewableWhy(name); !why.empty()) {
    ShowMsg(MsgKind::Error, why);
    return false;
  }
  // A file there whose name differs only in letter case is the file meant:
  // opened as it is, never offered as a new, empty file to save over it.
  name = UserFileName(name);
  // A folder, or a file this user may not read, is neither shown nor offered
  // as a new file: it is told for what it is.
  if (const InputCheck in = CheckInputFile(name);
      in.state != InputState::Readable && in.state != InputState::Missing) {
    ShowMsg(MsgKind::Error, "File:\n" + name + "\n" + InputFailureText(in) + ".");
    return false;
  }
  const bool exists = SafeFileExists(name);
  // A new file is a name of the user's, as in Save As: never one of the
  // programs' or the editor's own.
  if (!exists && !AcceptChosenName(name, own)) return false;
  if (!exists && (!ask || ask(MsgKind::Warning, "Could not find file:\n" + name + "\nWould you like to create it?",
                              TAskButtons::YesNo, 0) != TAnswer::Yes))
    return false;
  std::string err;
  if (exists && IsLaheyFile(name, err)) {
    if (ext == ".HAR")
      ShowMsg(MsgKind::Error, "Quillet cannot view HAR file:\n" + name + "\nPlease use Orvane instead");
    else
      ShowMsg(MsgKind::Error, "File :" + name +
                                  "\nseems to be a Lahey binary file which Quillet cannot view.\n"
                                  "You could try to open it with Orvane.");
    return false;
  }
  return true;
}

}  // namespace kx

/*
 * Holds the rules behind the program options, free of any window code: which path in TMainState a
 * slot tag stands for, what its label and file mask say, and which files it accepts. The editor
 * choice depends on two of those same paths, so it has to be validated again after they change.
 */
#include "frontend/options.h"

#include <filesystem>

#include <unistd.h>

#include "foundations/vyutil.h"
#include "frontend/mainstate.h"
#include "platform/textutil.h"

namespace kx {

namespace fs = std::filesystem;

// The reference lets callers assign the setting as well as read it. Tag 7 is handled by the
// default branch.
std::string& SlotLocation(TMainState& s, int tag) {
  switch (tag) {
    case 1: return s.PoldexPath;
    case 2: return s.OrvanePath;
    case 3: return s.PellanePath;
    case 4: return s.QuilletPath;
    case 5: return s.AltEditorPath;
    case 6: return s.DravikPath;
    default: return s.VeldoPath;
  }
}

void DropMissingFile(std::string& path) {
  if (!path.empty() && !SafeFileExists(path)) path.clear();
}

void ValidateEditorChoice(TMainState& s) {
  DropMissingFile(s.AltEditorPath);
  DropMissingFile(s.QuilletPath);
  // With Quillet's file gone a ChosenEd of 2 becomes 0, while losing only the favourite editor
  // leaves 2 alone.
  if ((s.ChosenEd == 1 && s.AltEditorPath.empty()) || (s.ChosenEd == 2 && s.QuilletPath.empty()))
    s.ChosenEd = 0;
}

std::string SlotLabelPrefix(const TProgramSlot& slot, const std::string& location) {
  return std::string(slot.Name) + (IsPackageFilePath(location) ? " by default at " : " at ");
}

std::string SlotNotFoundText(const TProgramSlot& slot) {
  return std::string(slot.Name) + ".exe was not found";
}

std::string SlotMask(const TProgramSlot& slot) {
  return slot.Tag == kFavouriteEditorSlot ? std::string("*.exe") : std::string(slot.Name) + ".exe";
}

bool CheckProgramChoice(const TProgramSlot& slot, const std::string& path, std::string& msg) {
  msg.clear();
  std::error_code ec;
  // The error_code form does not throw, and a folder is refused like a missing file.
  if (path.empty() || !fs::is_regular_file(path, ec)) {
    msg = "File \"" + path + "\" does not exist.";
    return false;
  }
  if (slot.Tag == kFavouriteEditorSlot) {
    if (::access(path.c_str(), X_OK) != 0) {
      msg = "Selected file is not a program: " + path;
      return false;
    }
    return true;
  }
  const std::string base = fs::path(path).filename().string();
  const std::string want = slot.Name;
  // For Poldex both "poldex" and "POLDEX.EXE" pass.
  if (!SameTextAscii(base, want) && !SameTextAscii(base, want + ".exe")) {
    msg = "Selected file was not named " + want + ".exe";
    return false;
  }
  return true;
}

}  // namespace kx

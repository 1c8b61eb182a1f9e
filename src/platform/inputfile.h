// Files a user names as input: whether one can be read and, when not, the
// true reason, told the same way by every program that reads them.
#pragma once

#include <string>

namespace kx {

enum class InputState {
  Readable,      // a file (or a pipe or device) this user may read
  Missing,       // nothing of the name, or a link whose target is missing
  Folder,        // a folder, not a file
  NoPermission,  // there, but this user may not read it (or reach it)
  Unreadable,    // any other reason the system gives (errorCode)
};

struct InputCheck {
  InputState state = InputState::Readable;
  int errorCode = 0;  // the errno value behind the state, 0 when readable
};

// Asks the system about the file as the program would open it (links
// followed), without reading it.
InputCheck CheckInputFile(const std::string& path);

// The reason in words, to follow a file's name and "cannot be read: ": "it
// does not exist", "it is a folder", "you have no permission to read it" or
// the system's own words; "" when the file can be read.
std::string InputReason(const InputCheck& check);

// What follows a file's name in a message that names it: "does not exist"
// when it is missing (the words the programs always used), otherwise "cannot
// be read: " and the reason; "" when the file can be read.
std::string InputFailureText(const InputCheck& check);

// Both at once: "" when the file can be read.
inline std::string WhyInputCannotBeRead(const std::string& path) { return InputReason(CheckInputFile(path)); }

}  // namespace kx

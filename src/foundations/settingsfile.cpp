#include "foundations/settingsfile.h"

#include <cstdio>

#include "foundations/msgsink.h"
#include "platform/inifile.h"
#include "platform/outputcheck.h"
#include "platform/userfile.h"

namespace kx {

std::string SettingsNotWrittenText(const std::string& file, const std::string& err) {
  // A file that cannot be read is never written over with what is known of it.
  const bool unread =
      err.find("Cannot read file " + file) != std::string::npos || err.find("Could not read " + file) != std::string::npos;
  // A settings file cannot be saved under another name: its owner is asked.
  const std::string why =
      unread ? "it cannot be read, so it is not written over" : AskOwnerOnly(SaveFailureReason(file, err));
  return "Your settings could not be saved in " + file + ": " + AsSentence(why) +
         "\nThe changes made to them in this session are lost.";
}

void TellSettingsNotWritten(const std::string& file, const std::string& err, bool batch) {
  const std::string text = SettingsNotWrittenText(file, err);
  if (batch) {
    std::fprintf(stderr, "%s\n", MessageLine(MsgKind::Warning, text).c_str());
    return;
  }
  ShowMsg(MsgKind::Warning, text);
}

bool WriteSettingsFile(IniFile& ini, bool batch) {
  std::string err;
  if (ini.UpdateFile(err)) return true;
  TellSettingsNotWritten(ini.FileName(), err, batch);
  return false;
}

}  // namespace kx

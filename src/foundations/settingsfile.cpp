#include "foundations/settingsfile.h"

#include <cstdio>

#include "foundations/msgsink.h"
#include "platform/inifile.h"
#include "platform/outputcheck.h"

namespace kx {

std::string SettingsNotWrittenText(const std::string& file, const std::string& err) {
  return "Your settings could not be saved in " + file + ": " + SaveFailureReason(file, err) +
         ".\nThe changes made to them in this session are lost.";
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

#include "frontend/pageseams.h"

#include "foundations/msgsink.h"
#include "foundations/vyutil.h"

namespace kx {

TPageSeams& PageSeams() {
  static TPageSeams seams;
  return seams;
}

bool PgCheckVersionFolder(TMainState& st) {
  auto& f = PageSeams().CheckVersionFolder;
  return f ? f(st) : true;
}

bool PgOldJobStillRunning(TMainState& st) {
  auto& f = PageSeams().OldJobStillRunning;
  return f ? f(st) : false;
}

void PgMarkChanged(TMainState& st, const std::string& what) {
  if (auto& f = PageSeams().MarkChanged) f(st, what);
}

void PgOfferSaveExperiment(TMainState& st, const std::string& purpose) {
  if (auto& f = PageSeams().OfferSaveExperiment) f(st, purpose);
}

void PgClosureChanged(TMainState& st) {
  if (auto& f = PageSeams().ClosureChanged) f(st);
}

void PgUpdateCaption(TMainState& st) {
  if (auto& f = PageSeams().UpdateCaption) f(st);
}

void PgShowLuskMessage(const std::string& caption, const std::string& text, int helpContext) {
  if (auto& f = PageSeams().ShowLuskMessage)
    f(caption, text, helpContext);
  else
    ShowMsg(MsgKind::Information, caption + ": " + text, helpContext != 0, helpContext);
}

void PgShowTempMessage(const std::string& text, const std::string& title, int ms) {
  if (auto& f = PageSeams().ShowTempMessage) f(text, title, ms);
}

std::string PgMemoDescription(const std::vector<std::string>& lines) {
  auto& f = PageSeams().MemoDescription;
  return f ? f(lines) : std::string("?");
}

void PgDescribeMemo(std::vector<std::string>& lines, const std::string& description) {
  if (auto& f = PageSeams().DescribeMemo) f(lines, description);
}

std::string PgSimulationName(TMainState& st) {
  auto& f = PageSeams().SimulationName;
  return f ? f(st) : std::string("ulvosim");
}

std::string PgSimLogName(TMainState& st) {
  auto& f = PageSeams().SimLogName;
  return f ? f(st) : PgSimulationName(st) + ".log";
}

std::string PgSimCmfName(TMainState& st) {
  auto& f = PageSeams().SimCmfName;
  return f ? f(st) : PgSimulationName(st) + ".cmf";
}

std::string PgSaveSimsDir(TMainState& st) {
  auto& f = PageSeams().SaveSimsDir;
  return f ? f(st) : std::string();
}

bool PgUpdatedData(TMainState& st) {
  auto& f = PageSeams().UpdatedData;
  return f ? f(st) : false;
}

bool PgAccSummaryFlag(TMainState& st) {
  auto& f = PageSeams().AccSummaryFlag;
  return f ? f(st) : false;
}

std::vector<std::string> PgInputFileList(TMainState& st) {
  auto& f = PageSeams().InputFileList;
  return f ? f(st) : std::vector<std::string>{};
}

std::string PgModuleVldFile(TMainState& st, int k) {
  auto& f = PageSeams().ModuleVldFile;
  return f ? f(st, k) : std::string();
}

std::string PgMainStiFile(TMainState& st) {
  auto& f = PageSeams().MainStiFile;
  return f ? f(st) : std::string();
}

bool PgWorkFileExists(const TMainState& st, const std::string& name) {
  return SafeFileExists(JoinPath(st.WorkDir, name));
}

}  // namespace kx

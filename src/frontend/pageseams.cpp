#include "frontend/pageseams.h"


namespace kx {

TPageSeams& PageSeams() {
  static TPageSeams seams;
  return seams;
}

void PgClosureChanged(TMainState& st) {
  if (auto& f = PageSeams().ClosureChanged) f(st);
}

void PgUpdateCaption(TMainState& st) {
  if (st.Hooks.UpdateCaption) st.Hooks.UpdateCaption();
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

}  // namespace kx

// Loading one subtotal of a solution: the list of the file's subtotals, read
// from its STDS header or from the report of the converter's job, and the
// load of the one chosen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kx {

inline constexpr int SubtotalHelpContext = 8144;

class TAnSubtotals {
 public:
  std::string SubtotalSolutionFile;
  // SubtotListBox1: "None Selected" first, then the descriptions.
  std::vector<std::string> SubtotListBox1;
  std::int32_t ItemIndex = -1;
  bool ListVisible = false;  // the list and SubtotSelectedButton1
  std::string PleaseWaitLabel;
  bool PleaseWaitVisible = false;
  std::string TempFolder;
  std::string BaseName;  // of the run's temporary files

  // The job "subtotals" with its stored-input lines; false when it did not start.
  std::function<bool(const std::vector<std::string>& stiLines, const std::string& report)> StartDosJob;
  // The load of a solution with a subtotal number.
  std::function<void(const std::string& file, std::int32_t subtotal)> LoadSl4File;

  bool SelectSubtotal(const std::string& file);
  void EndSubtotalsCheck(bool direct, const std::string& reportFile);
  void SubtotalListBoxChangeVisibility(bool show) { ListVisible = show; }
  void SubtotSelectedButton1Click();
  // The report the job writes.
  std::string ReportFileName() const;

 private:
  void Fill(const std::vector<std::string>& descriptions);
};

}  // namespace kx

/*
 * Offers the subtotals of a solution file for choice and starts the load of the chosen one.
 * SelectSubtotal either reads the descriptions from the file at once or starts a job that writes a
 * report; in the second case EndSubtotalsCheck has to be called with that report once the job is
 * done. Both ways end in the same list, and SubtotSelectedButton1Click passes the selected entry
 * on. SubtotalSolutionFile links these steps, so it must stay unchanged between them.
 */
#include "analysis/ansubtot.h"

#include "foundations/msgsink.h"
#include "hardata/harhelp.h"
#include "hardata/inihelp.h"
#include "hardata/sl4file.h"
#include "platform/inifile.h"

#include <filesystem>

namespace kx {

std::string TAnSubtotals::ReportFileName() const {
  return (std::filesystem::path(TempFolder) / ("su" + BaseName + ".rpt")).string();
}

bool TAnSubtotals::SelectSubtotal(const std::string& file) {
  SubtotalSolutionFile = file;
  if (IsXXWTha(file)) {
    EndSubtotalsCheck(true, "");
    return true;
  }
  std::string stem = file;
  // A dot counts as the start of an extension only after the last slash: "dir/base.sl4" becomes
  // "dir/base", while "run.1/base" stays whole.
  const std::size_t dot = stem.find_last_of('.');
  const std::size_t slash = stem.find_last_of('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.erase(dot);
  const std::string report = ReportFileName();
  std::error_code ec;
  // EndSubtotalsCheck takes an existing report as the job's result, so one left by an earlier run
  // must go first. The error code keeps a failed removal from throwing.
  std::filesystem::remove(report, ec);
  if (!StartDosJob) return false;
  return StartDosJob({"bat", "rpt", report, " ", stem, "e"}, report);
}

void TAnSubtotals::Fill(const std::vector<std::string>& descriptions) {
  // The extra first entry makes the list index equal to the subtotal number, which counts from 1.
  SubtotListBox1.assign(1, "None Selected");
  for (const auto& d : descriptions) SubtotListBox1.push_back(d);
  ItemIndex = 0;
}

void TAnSubtotals::EndSubtotalsCheck(bool direct, const std::string& reportFile) {
  // Done before any check, so that the early returns below also leave the wait notice hidden.
  PleaseWaitVisible = false;
  auto failure = [] {
    ShowMsg(MsgKind::Information,
            "Sorry. Unable to find the subtotal descriptions.\r\nPlease try another Solution file.",
            true, SubtotalHelpContext);
  };
  std::size_t n = 0;
  if (direct) {
    std::string err;
    std::int32_t count = 0;
    std::int32_t len = 0;
    TPStrVec vec;
    if (!GetStringsFromFile(SubtotalSolutionFile, "STDS", err, count, len, vec) || count < 1) {
      ShowMsg(MsgKind::Information,
              "Sorry, there seem to be no subtotals results on this file.\r\nPlease try another Solution file.");
      return;
    }
    std::vector<std::string> d;
    // vec holds its strings from index 1; trailing blanks are cut so that they do not show up in
    // the list or in the quoted description later.
    for (std::int32_t i = 1; i <= count; ++i) {
      std::string s = vec[static_cast<std::size_t>(i)];
      while (!s.empty() && s.back() == ' ') s.pop_back();
      d.push_back(s);
    }
    Fill(d);
    n = d.size();
  } else {
    std::error_code ec;
    if (reportFile.empty() || !std::filesystem::exists(reportFile, ec)) {
      failure();
      return;
    }
    IniFile ini(reportFile);
    // The version is an integer compared with 51000, so a value of -1 is refused as too old.
    if (IniReadWriteInt(false, ini, "Result", "PRVer Integer", -1, -1) < 51000) {
      ShowMsg(MsgKind::Error,
              "Unfortunately the version of BRUNIX you have is not\r\n"
              " sufficiently recent to use for loading a subtotal.\r\n"
              "You need version 5.1 (August 2003) or later of BRUNIX.\r\n"
              "Please write to the support of your modelling package by e-mail\r\n"
              " and ask them to send a recent BRUNIX to you for use with Dravik.\r\n"
              "[Mention this error message in your email.]",
              true, SubtotalHelpContext);
      failure();
      return;
    }
    const int count = IniReadWriteInt(false, ini, "Result", "Number subtotals", -1, -1);
    if (count <= 0) {
      failure();
      return;
    }
    std::vector<std::string> d;
    for (int i = 1; i <= count; ++i) {
      std::string s;
      IniReadWriteStr(false, ini, "Result", "Subtotal description " + std::to_string(i), "", "", s);
      d.push_back(s);
    }
    Fill(d);
    n = d.size();
  }
  SubtotalListBoxChangeVisibility(true);
  ShowMsg(MsgKind::Information,
          "There are " + std::to_string(n) +
              " subtotals on this Solution file.\r\nPlease select the one you want to analyse.\r\n"
              "Click the Subtotal Selected button when you have made your selection.",
          true, SubtotalHelpContext);
}

void TAnSubtotals::SubtotSelectedButton1Click() {
  const std::int32_t n = ItemIndex;
  // The text is copied with a bounds check because ItemIndex is -1 until a list has been filled.
  const std::string text =
      n >= 0 && n < static_cast<std::int32_t>(SubtotListBox1.size()) ? SubtotListBox1[static_cast<std::size_t>(n)] : "";
  SubtotalListBoxChangeVisibility(false);
  // Covers both no selection (-1) and the "None Selected" entry (0). The list is already hidden by
  // then, so another try starts again from SelectSubtotal.
  if (n <= 0) {
    ShowMsg(MsgKind::Information, "You did not select a subtotal.\r\nPlease try another Solution file.", true,
            SubtotalHelpContext);
    return;
  }
  ShowMsg(MsgKind::Information,
          "You have selected subtotal number " + std::to_string(n) +
              ".\r\nThe subtotal description is \"" + text +
              "\".\r\nPlease wait while the results from this subtotals are loaded.");
  PleaseWaitLabel = "Please wait - Reading Solution file";
  PleaseWaitVisible = true;
  // The file whose subtotals were listed, not whatever was opened since.
  if (LoadSl4File) LoadSl4File(SubtotalSolutionFile, n);
}

}  // namespace kx

/*
 * Joins the analysis window to the editor by passing the calls of the window's interface on to the
 * editor form or, for colours and closing, to the form's tools object. CreateAnalyseWindow builds
 * the window around such an adapter and then initialises it.
 */
#include "analysis/anedlink_gui.h"

#include "analysis/analyseu_gui.h"

#include "editor/edtools_gui.h"
#include "editor/editform_gui.h"

#include <QTimer>

namespace kx {

namespace {

class TEditorSeamOverForm : public TAnEditorSeam {
 public:
  explicit TEditorSeamOverForm(TEditorForm* f) : f_(f) {}
  QWidget* Window() override { return f_; }
  void OpenEditorFile(const std::string& file) override { f_->OpenEditorFile(file); }
  void CloseAll() override { f_->CloseAll1Click(); }
  bool SetUpLineToStatementInfo() override { return f_->SetUpLineToStatementInfo(); }
  void FlashCaption(const std::string& text, int intervalMs) override {
    (void)intervalMs;  // the editor's caption timer keeps its own interval
    f_->FlashCaption(text);
  }
  bool AddNewColors(const std::string& scheme, const std::string& newScheme,
                    const std::vector<std::string>& lines) override {
    if (TEditorTools* t = TEditorTools::Of(f_)) t->AddNewColors(scheme, newScheme, lines);
    return true;
  }
  void DoIni(bool write) override { f_->DoIni(write); }
  void BringToFront() override {
    // Raising does not restore a minimised window, so that is done first.
    if (f_->isMinimized()) f_->showNormal();
    f_->show();
    f_->raise();
    f_->activateWindow();
  }
  void CloseFromAnalysis() override {
    if (TEditorTools* t = TEditorTools::Of(f_))
      t->CloseFromAnalysis();
    else
      f_->close();
  }

 private:
  // Not owned: the form must outlive this object.
  TEditorForm* f_;
};

}  // namespace

std::unique_ptr<TAnEditorSeam> MakeEditorSeam(TEditorForm* form) {
  return std::make_unique<TEditorSeamOverForm>(form);
}

TAnalyseLink* CreateAnalyseWindow(TEditorForm* editor, const std::string& programFolder) {
  auto* w = new TAnalyseF(MakeEditorSeam(editor), editor);
  // The folder is set ahead of FormCreate so that it is in place when the window initialises
  // itself.
  w->ProgramFolderOverride = programFolder;
  w->FormCreate();
  return w;
}

}  // namespace kx

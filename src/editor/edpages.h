// The editor's pages in their order, each as the file it shows: the window
// keeps a view beside each page and asks the list which page shows a file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/edfile.h"

namespace kx {

class TEditorPages {
 public:
  int Count() const { return static_cast<int>(files_.size()); }
  TEditorFile& At(int i) const { return *files_[static_cast<std::size_t>(i)]; }
  void Insert(int at, std::unique_ptr<TEditorFile> file);
  void Remove(int i);
  // The page of this very file; -1 when it has none.
  int IndexOf(const TEditorFile* file) const;
  // The last page whose file is name, its letters in any case; -1 none.
  int PageOf(const std::string& name) const;
  // The pages of the translator's listings of model (INF, LOG, CLO beside
  // it, letters in any case), the last first, so that each can close in turn.
  std::vector<int> ListingPages(const TEditorFile& model) const;

 private:
  std::vector<std::unique_ptr<TEditorFile>> files_;
};

// The window's caption: with the analysis window the solution it loaded, on
// its own the file of the page shown; without either the bare name.
std::string EditorCaption(bool withAnalysis, const std::string& solution, const std::string& pageFile);

}  // namespace kx

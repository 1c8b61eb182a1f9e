// The editor's pages in their order, each as the file it shows: the window
// keeps a view beside each page and asks the list which page shows a file.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "editor/edfile.h"

namespace kx {

// The searches of a list of pages, whatever the pages hold beside their file.
using TPageFileAt = std::function<const TEditorFile&(int)>;
int PageOfName(int count, const TPageFileAt& at, const std::string& name);
std::vector<int> ListingPagesOf(int count, const TPageFileAt& at, const TEditorFile& model);

// The list holds pages of one type, so that what a page keeps beside its file
// comes back as it went in.
template <class TPage>
class TPageList {
  static_assert(std::is_base_of_v<TEditorFile, TPage>, "a page is a file");

 public:
  int Count() const { return static_cast<int>(pages_.size()); }
  TPage& At(int i) const { return *pages_[static_cast<std::size_t>(i)]; }
  void Insert(int at, std::unique_ptr<TPage> page) {
    pages_.insert(pages_.begin() + std::clamp(at, 0, Count()), std::move(page));
  }
  void Remove(int i) {
    if (i >= 0 && i < Count()) pages_.erase(pages_.begin() + i);
  }
  // The page of this very file; -1 when it has none.
  int IndexOf(const TEditorFile* file) const {
    for (int i = 0; i < Count(); ++i)
      if (&At(i) == file) return i;
    return -1;
  }
  // The last page whose file is name, its letters in any case; -1 none.
  int PageOf(const std::string& name) const { return PageOfName(Count(), FileAt(), name); }
  // The pages of the translator's listings of model (INF, LOG, CLO beside
  // it, letters in any case), the last first, so that each can close in turn.
  std::vector<int> ListingPages(const TEditorFile& model) const {
    return ListingPagesOf(Count(), FileAt(), model);
  }

 private:
  TPageFileAt FileAt() const {
    return [this](int i) -> const TEditorFile& { return At(i); };
  }
  std::vector<std::unique_ptr<TPage>> pages_;
};

using TEditorPages = TPageList<TEditorFile>;

// The window's caption: with the analysis window the solution it loaded, on
// its own the file of the page shown; without either the bare name.
std::string EditorCaption(bool withAnalysis, const std::string& solution, const std::string& pageFile);

}  // namespace kx

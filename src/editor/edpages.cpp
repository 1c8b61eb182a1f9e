#include "editor/edpages.h"

#include <algorithm>
#include <functional>

#include "platform/pathjoin.h"
#include "platform/textutil.h"

namespace kx {

void TEditorPages::Insert(int at, std::unique_ptr<TEditorFile> file) {
  files_.insert(files_.begin() + std::clamp(at, 0, Count()), std::move(file));
}

void TEditorPages::Remove(int i) {
  if (i >= 0 && i < Count()) files_.erase(files_.begin() + i);
}

int TEditorPages::IndexOf(const TEditorFile* file) const {
  for (int i = 0; i < Count(); ++i)
    if (&At(i) == file) return i;
  return -1;
}

int TEditorPages::PageOf(const std::string& name) const {
  for (int i = Count() - 1; i >= 0; --i)
    if (SameTextAscii(At(i).FileName, name)) return i;
  return -1;
}

std::vector<int> TEditorPages::ListingPages(const TEditorFile& model) const {
  std::vector<int> pages;
  for (const char* ext : {".INF", ".LOG", ".CLO"}) {
    const std::string listing = JoinPath(model.Dir, model.BaseName + ext);
    for (int i = 0; i < Count(); ++i)
      if (SameTextAscii(At(i).FileName, listing)) pages.push_back(i);
  }
  std::sort(pages.begin(), pages.end(), std::greater<int>());
  return pages;
}

std::string EditorCaption(bool withAnalysis, const std::string& solution, const std::string& pageFile) {
  const std::string base = withAnalysis ? "Quillet and Dravik" : "Quillet";
  const std::string& name = withAnalysis ? solution : pageFile;
  return name.empty() ? base : base + " - " + name;
}

}  // namespace kx

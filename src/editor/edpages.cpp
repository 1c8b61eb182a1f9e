/*
 * Searches a list of pages through a callback that hands over the file at an index, so it needs no
 * knowledge of what else a page holds, and builds the window's caption. File names match without
 * regard to ASCII letter case.
 */
#include "editor/edpages.h"

#include <algorithm>
#include <functional>

#include "platform/pathjoin.h"
#include "platform/textutil.h"

namespace kx {

int PageOfName(int count, const TPageFileAt& at, const std::string& name) {
  for (int i = count - 1; i >= 0; --i)
    if (SameTextAscii(at(i).FileName, name)) return i;
  return -1;
}

std::vector<int> ListingPagesOf(int count, const TPageFileAt& at, const TEditorFile& model) {
  std::vector<int> pages;
  for (const char* ext : {".INF", ".LOG", ".CLO"}) {
    const std::string listing = JoinPath(model.Dir, model.BaseName + ext);
    for (int i = 0; i < count; ++i)
      if (SameTextAscii(at(i).FileName, listing)) pages.push_back(i);
  }
  // Falling order keeps the remaining indexes valid: closing page 5 before page 2 leaves 2 in
  // place, while closing 2 first would turn 5 into 4.
  std::sort(pages.begin(), pages.end(), std::greater<int>());
  return pages;
}

std::string EditorCaption(bool withAnalysis, const std::string& solution, const std::string& pageFile) {
  const std::string base = withAnalysis ? "Quillet and Dravik" : "Quillet";
  const std::string& name = withAnalysis ? solution : pageFile;
  return name.empty() ? base : base + " - " + name;
}

}  // namespace kx

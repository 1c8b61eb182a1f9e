/*
 * Translates declaration keywords to their codes, and gives range-checked line access to a page's
 * model information and its release.
 */
#include "editor/vldinfo.h"

#include "platform/textutil.h"

namespace kx {

const std::array<const char*, 6> VldKindNames{"???",         "Variable", "Coefficient",
                                              "Set",         "Equation", "File"};

// The position in keys plus one is the code, so the order must match VldKindNames; the match is
// case-sensitive.
int32_t DeclKindOf(const std::string& keyword) {
  static const char* const keys[] = {"VARIABLE", "COEFFICIENT", "SET", "EQUATION", "FILE"};
  for (int i = 0; i < 5; ++i)
    if (keyword == keys[i]) return i + 1;
  return 0;
}

const std::string& TVldInfoRec::LineAt(int32_t i) const {
  static const std::string empty;
  if (i < 1 || i > LineCount || static_cast<std::size_t>(i) >= Lines.size()) return empty;
  return Lines[static_cast<std::size_t>(i)];
}

void FreeVldInfoRec(TVldInfoRec& rec) {
  rec.Errors.clear();
  rec.Entities.clear();
  // Swapping with an empty list gives the memory back, which clear() need not do.
  TLineList().swap(rec.Lines);
  rec.Warnings.assign(1, std::string());
  std::string err;
  FreeSolInfo(rec.SolInfo, err);
}

}  // namespace kx

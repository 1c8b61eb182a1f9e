/*
 * Turns each non-coefficient variable of a loaded model into one scheme line that ties its quoted
 * name to a colour class. The class follows from the variable's status letter, refined for
 * exogenous variables by a look at the loaded values. Lines gather in the caller's list in
 * variable order, and the first failure ends the run with false and an error text.
 */
#include "analysis/ancolours.h"

#include "hardata/newdim.h"

namespace kx {

bool ColourClassLines(const TAnNameTables& names, bool distinguish,
                      std::vector<std::string>& list, std::string& err) {
  list.clear();
  if (!distinguish) return true;
  const TSlInfoRec& rec = names.SlInfo;
  for (std::int32_t j = 1; j <= std::min(rec.NKalVar, rec.NSVarData); ++j) {
    const TSlVarRec& v = rec.SVarData[static_cast<std::size_t>(j)];
    if (v.VCStat == 'C') continue;
    char stat = v.ExoStat;
    // Past AnMaxNames no header is looked up; -1 then skips the value check, so an 'X' stays
    // ShockedVar.
    const std::int32_t h = j <= AnMaxNames ? names.NameValueHeader[static_cast<std::size_t>(j)] : -1;
    if (stat == 'X' && h > 0 && names.ValueHarData) {
      const THeadRec* head = names.ValueHarData->Headers[static_cast<std::size_t>(h)].get();
      bool zero = false;
      if (!head || !testzero7(head->HeadMat, zero, err)) {
        if (!head) err = "No values header for variable " + v.Name;
        err += "[PrepareToHighlightVariables]";
        return false;
      }
      if (zero) stat = 'o';
    }
    std::string cls;
    switch (stat) {
      case 'N': cls = "Endog"; break;
      case 'X': cls = "ShockedVar"; break;
      case 'o': cls = "ExoNotShocked"; break;
      case 's': cls = "SubbedOut"; break;
      case 'x': cls = "MixedClos"; break;
      default:
        err = std::string("Unknown ExoStatChar \"") + stat + "\" for variable " + v.Name +
              "[PrepareToHighlightVariables]";
        list.clear();
        return false;
    }
    list.push_back("'" + v.Name + "'   _non_alpha_    pt_" + cls);
  }
  return true;
}

}  // namespace kx

/*
 * Walks the arguments once, giving each switch the argument after it.
 */
#include "editor/dravcmd.h"

namespace kx {

TDravikCmdLine ParseDravikCmdLine(const std::vector<std::string>& args) {
  TDravikCmdLine c;
  const std::size_t n = args.size();
  for (std::size_t i = 1; i <= n; ++i) {
    const std::string& a = args[i - 1];
    std::string* target = a == "-text"      ? &c.Text
                          : a == "-savehar" ? &c.SaveHar
                          : a == "-eval"    ? &c.Eval
                          : a == "-ndec"    ? &c.NDec
                          : a == "-saveas"  ? &c.SaveAs
                                            : nullptr;
    if (target) {
      // The value may itself look like a switch: "-text -eval x" stores "-eval" in Text and leaves
      // x, at position 3, positional.
      if (target == &c.NDec) c.NDecGiven = true;
      *target = i < n ? args[i] : std::string();
      ++i;
    } else if (i <= 3) {
      c.Positional[i - 1] = a;
    }
  }
  return c;
}

}  // namespace kx

// Stands in for the text extractor: answers kind (t, c or s), solution file
// and output file; writes the model text (t), the command file (c) or the
// stored-input file (s) that the solution holds, and reports the name the
// text had when the solution was made (TSFN and CMFN, else the solution's
// own name with the text's extension).
#include "hardata/harfile.h"
#include "standin.h"

#include <filesystem>

namespace {

// String k of a text header of the solution, trailing blanks removed.
std::string HeaderText(const std::string& sol, const char* name, std::int32_t k) {
  kx::PHeadRec h;
  std::string err;
  if (!kx::ReadHeaderFromHarFile(sol, name, false, h, err) || !h || h->NStrings < k) return {};
  return standin::Trim(h->StringRec[static_cast<std::size_t>(k)]);
}

}  // namespace

int main(int argc, char** argv) {
  standin::Run r;
  if (!standin::Start(argc, argv, "SORVELA_FAIL", r)) return 2;
  const std::string kind = standin::Answer(r, 0), sol = standin::Answer(r, 1), out = standin::Answer(r, 2);
  const std::string mode = standin::Begin(r, kind);
  if (mode == "nolog" || mode == "nooutput") return 1;
  const char* head = kind == "t" ? "TBFL" : (kind == "c" ? "CMDF" : "STFL");
  const char* ext = kind == "t" ? ".vld" : (kind == "c" ? ".cmf" : ".sti");
  kx::PHeadRec h;
  std::string err;
  if ((kind != "t" && kind != "c" && kind != "s") || out.empty() ||
      !kx::ReadHeaderFromHarFile(sol, head, false, h, err) || !h)
    return standin::Stop(r, false);
  {
    std::ofstream o(out);
    for (std::int32_t k = 1; k <= h->NStrings; ++k) {
      std::string s = h->StringRec[static_cast<std::size_t>(k)];
      while (!s.empty() && s.back() == ' ') s.pop_back();
      o << s << "\n";
    }
  }
  std::string orig = kind == "c" ? HeaderText(sol, "CMFN", 1) : HeaderText(sol, "TSFN", kind == "t" ? 1 : 2);
  if (orig.empty()) orig = std::filesystem::path(sol).replace_extension(ext).string();
  return standin::Stop(r, mode != "status", "Original file name = " + orig + "\n");
}

// A save's temporaries are named and swept in one place. (Which functions
// may write files is the compiler's to keep: cmake/KxDoors.cmake.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sourcecode.h"

namespace KX_TEST_FILE {

namespace {

using kx::testutil::Statement;
using kx::testutil::Token;

// A save's temporary is named by SaveTempStem and recognised by
// IsSaveTempName alone, so that a later run removes only what a run of the
// suite made; the console programs' commit marks its own.
TEST(UserFileDoor, SaveTemporariesAreNamedAndRecognisedInOnePlace) {
  std::vector<std::string> found;
  for (const auto& [rel, text] : kx::testutil::SourceFiles(kx::testutil::SourceRoot(), {"src", "apps"})) {
    if (rel == "src/platform/stagedfile.cpp" || rel == "src/platform/stagedfile.h") continue;
    for (const Statement& st : kx::testutil::ReadStatements(rel, text)) {
      bool create = false, named = false, sweep = false, mark = false;
      for (const Token& t : st.tokens) {
        create = create || t.text == "CreateLockedTemp";
        named = named || t.text == "SaveTempStem";
        sweep = sweep || t.text == "RemoveDeadTemps";
        mark = mark || t.text.find("kxsave") != std::string::npos;
      }
      // the console run time names and sweeps its own staged files
      if ((mark || sweep || (create && !named)) && rel.rfind("src/subs/", 0) != 0)
        found.push_back(st.Where() + " " + st.Text().substr(0, 120));
    }
  }
  std::string all;
  for (const std::string& f : found) all += f + "\n";
  EXPECT_TRUE(found.empty()) << "name temporaries with SaveTempStem, sweep with RemoveDeadSaveTemps:\n" << all;
}

}  // namespace

}  // namespace KX_TEST_FILE

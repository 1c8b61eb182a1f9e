#include "foundations/savename_gui.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>

#include "platform/pathname_gui.h"
#include "support/testutil.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Where a file dialog opens for a name: a bare or relative name in the
// current folder's, a missing folder's nearest existing parent, never "" (the
// root or a list of drives, where a bare name typed next was then written).
TEST(DialogFolder, OpensWhereTheNameIsNeverAtTheRoot) {
  testutil::TempFolder dir;
  fs::create_directories(dir.File("sub/deeper"));
  struct Cwd {
    fs::path was = fs::current_path();
    ~Cwd() { fs::current_path(was); }
  } cwd;
  fs::current_path(dir.Path());
  const std::string here = fs::current_path().string();
  const struct {
    std::string path, folder;
  } cases[] = {
      {"", here},
      {"out.har", here},
      {"./out.har", here},
      {"sub/out.har", here + "/sub"},
      {"sub", here + "/sub"},
      {"sub/deeper/", here + "/sub/deeper"},
      {"sub/none/out.har", here + "/sub"},
      {"../" + fs::path(here).filename().string() + "/sub/x.txt", here + "/sub"},
      {here + "/sub/out.har", here + "/sub"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QStringToPath(DialogFolder(c.path)), c.folder) << "\"" << c.path << "\"";
}

}  // namespace
}  // namespace kx

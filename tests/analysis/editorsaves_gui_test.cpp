// Dravik's editor: every command that saves a file the user names, set
// against every way a save can go wrong or be turned back
// (support/savedoors.h), driven through its menus and dialogs.
#include "analysis/savedriver.h"
#include "editor/editform_gui.h"
#include "foundations/msgsink.h"
#include "support/qtenv.h"
#include "support/savedoors.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace KX_TEST_FILE {

namespace {

using namespace kx;
using namespace savedriver;
namespace fs = std::filesystem;

// Dravik's editor with a text of the session's own open, as the analysis
// window opens the model text or the command file in it.
struct EditorSession {
  EditorSession() {
    // The suite's command interpreter, which the editor looks for at its start.
    env.Set("COMSPEC", "/bin/sh");
    for (const std::string& d : {keep, temp}) fs::create_directories(d);
    editor.SetFolders(keep, temp, dir.Path());
    editor.resize(800, 600);
    editor.show();
    ready = kx::testutil::WaitExposed(&editor);
    editor.OpenEditorFile(kx::testutil::WriteAll(dir.File("model.tab"), "! the model text !\nequation E1 x = y ;\n"));
    ready = ready && editor.TabCount() == 1;
  }
  ~EditorSession() {
    for (int i = editor.TabCount() - 1; i >= 0; --i) editor.CloseTab(i, false);
  }
  std::vector<std::string> Said() const { return messages; }
  kx::testutil::ScopedEnv env;
  kx::testutil::TempFolder dir{"editor"};
  const std::string keep = dir.File("keep"), temp = dir.File("temp");
  std::vector<std::string> messages;
  ScopedMessageSink sink{[this](const MsgRequest& m) { messages.push_back(m.text); }};
  TEditorForm editor;
  bool ready = false;
};

TEST(DravikEditor, EverySaveDoorKeepsTheOlderFileOrReplacesItWhole) {
  const auto session = [](const std::string&) { return std::make_unique<EditorSession>(); };
  const auto plan = [](std::string dialog) {
    return [dialog](EditorSession&, const std::string& file, bool yes) {
      SavePlan p;
      p.path = file;
      p.yes = yes;
      p.dialog = dialog;
      return p;
    };
  };
  // A file replaced is kept as a numbered backup; a name without an
  // extension is typed with a period at its end.
  kx::testutil::SaveDoor saveAs = Row("Dravik's editor", "File > Save as", "menu, file dialog, boxes", "out.tab", true, "quil");
  saveAs.periodForNoExtension = true;
  const std::vector<kx::testutil::SaveDoor> doors = {
      SessionDoor<EditorSession>(saveAs,
                                 session, plan("Save as"),
                                 [](EditorSession& s) { ChooseMenuItem(&s.editor, "File1", "Saveas1"); }),
      SessionDoor<EditorSession>(Row("Dravik's editor", "Help > About Quillet > Diagnostics > Save",
                                     "menu, about box, diagnostics dialog, file dialog, boxes", "diag.txt", true),
                                 session, plan("Diagnostic"),
                                 [](EditorSession& s) { ChooseMenuItem(&s.editor, "Help1", "About1"); }),
      SessionDoor<EditorSession>(Row("Dravik's editor", "Print > Print, set up to print to a PDF file",
                                     "menu, print dialog, printer set-up, boxes", "out.pdf", true),
                                 session, plan(""),
                                 [](EditorSession& s) { ChooseMenuItem(&s.editor, "Print1", "PrintItem1"); }),
  };
  kx::testutil::CheckEverySaveDoor(doors, KILLATRENAME_PATH);
}

}  // namespace

}  // namespace KX_TEST_FILE

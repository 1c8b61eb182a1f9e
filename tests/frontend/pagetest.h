// Shared by the tests of the closure, shock and experiment pages, the View
// menu and the saved outputs: a version and work folder, recorded messages
// and the main window's services as the tests give them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/mainstate.h"
#include "frontend/pageseams.h"
#include "frontend/shockpage.h"
#include "frontend/smallwin.h"
#include "support/testutil.h"

namespace kx::pagetest {

// Restores the program's seams when a test ends.
class SeamsGuard {
 public:
  SeamsGuard() : saved_(PageSeams()) { PageSeams() = TPageSeams{}; }
  ~SeamsGuard() { PageSeams() = saved_; }

 private:
  TPageSeams saved_;
};

struct Fixture {
  testutil::TempFolder home{"pages"};
  TMainState st;
  std::vector<MsgRequest> msgs;
  std::vector<std::string> lusk;  // caption|text|help of the picture boxes
  int cleared = 0;                // edit controls' modified flags cleared
  int closureChecks = 0;
  SeamsGuard seams;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
  LuskSink prevLusk = SetLuskSink([this](const TLuskRequest& r) {
    lusk.push_back(r.Caption + "|" + r.Text + "|" + std::to_string(r.HelpContext));
  });
  ~Fixture() {
    SetLuskSink(prevLusk);
    ShockPageHooks().ShockPageInit = nullptr;
  }

  Fixture() {
    st.HomeDir = std::filesystem::path(home.Path()).lexically_normal().string();
    st.VersionDir = st.HomeDir + "/ver1";
    st.WorkDir = st.HomeDir + "/work";
    std::filesystem::create_directories(st.VersionDir);
    std::filesystem::create_directories(st.WorkDir);
    st.VersionWritable = true;
    st.ResultsCurrent = true;
    st.Hooks.ClearEditModified = [this](TEditPart) { ++cleared; };
    ShockPageHooks().ShockPageInit = [this](TMainState&) { ++closureChecks; };
  }
  std::string V(const std::string& name) const { return st.VersionDir + "/" + name; }
  std::string W(const std::string& name) const { return st.WorkDir + "/" + name; }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const auto& m : msgs) t.push_back(m.text);
    return t;
  }
  // The version-file dialog answers with this name and description.
  void AnswerFileDialog(const std::string& name, const std::string& description = "",
                        TFileChoice* seen = nullptr) {
    PageSeams().RunFileDialog = [=](TMainState&, const TFileChoice& c) {
      if (seen) *seen = c;
      TFileChoiceResult r;
      r.Ok = !name.empty();
      r.Name = name;
      r.Description = description;
      return r;
    };
  }
};

}  // namespace kx::pagetest

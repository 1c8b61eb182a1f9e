// A program folder with one version for the simulation tests: data files of
// either vintage, a module table the job writer reads, and a recording
// message sink.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "foundations/msgsink.h"
#include "frontend/jobtable.h"
#include "frontend/mainstate.h"
#include "frontend/modules.h"
#include "hardata/harfile.h"
#include "support/testutil.h"

namespace kx::testutil {

// Entry 0 is a filler: modules are numbered from 1, so an index here equals the one in
// CurrentModules. By default GEELAS alone does not run, and no module uses Poldex.
struct ModuleSetup {
  std::array<const char*, 9> Names{"", "ULVO", "SHOCKS", "UVOVEW", "UVOVOL",
                                   "DECOMP", "PEELAS", "GEELAS", "ALTPAR"};
  std::array<bool, 9> Runs{false, true, true, true, true, true, true, false, true};
  std::array<bool, 9> Poldex{};
  std::array<bool, 9> InVerDir{false, true, true, true, true, true, true, true, true};
};

// Writes a file holding one header with a single value. The data must be allocated before the
// value is stored. A failed ASSERT leaves only this function, so the test is marked failed but the
// caller carries on.
inline void WriteRealHar(const std::string& path, const std::string& name, float value) {
  PHeadRec h = NewHeadRec();
  h->Name = name;
  h->LongName = "value";
  h->Type = "RE";
  h->Storage = "FULL";
  h->Dims = HeaderDims7({1});
  h->NDim = 1;
  std::string err, headName;
  ASSERT_TRUE(TurnRLtoRE(h.get(), err)) << err;
  ASSERT_TRUE(AllocBlankData(h.get(), err)) << err;
  h->HeadMat.Flat()[0] = value;
  ASSERT_TRUE(CompleteHeaderRecord(h.get(), err)) << err;
  ASSERT_TRUE(WriteHeaderAsHarFile(path, "test", "now", h, headName, err)) << err;
}

// A larger number means an older file; 0 stamps it with the present time. The file must exist.
inline void SetMtime(const std::string& path, int secondsAgo) {
  namespace fs = std::filesystem;
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
}

// Owns the folders, the program state and the recorded boxes. Its hooks and sink hold a pointer to
// this object, so it must stay where it was built, and two alive at once would compete for the
// shared job hooks.
class SimFolder {
 public:
  explicit SimFolder(const std::string& progName = "prog") : tmp_("msim") {
    namespace fs = std::filesystem;
    s.HomeDir = tmp_.File(progName);
    s.WorkDir = s.HomeDir + "/work";
    s.VersionDir = s.HomeDir + "/V1";
    s.ModelDir = s.VersionDir;
    s.ParamStem = "default";
    s.SimName = "exp1";
    s.SimCmfName = "exp1.cmf";
    s.SimLogName = "exp1.log";
    s.VersionWritable = true;
    s.PoldexPath = s.HomeDir + "/poldex.exe";
    fs::create_directories(s.WorkDir);
    fs::create_directories(s.VersionDir);
    // These hooks are global, not part of the state, hence the reset in the destructor.
    JobHooks().TakeAutoSolve = [this](TMainState&) {
      // Hands out the request once: after a test sets autoSolve, the first call returns true and
      // later ones false.
      const bool was = autoSolve;
      autoSolve = false;
      return was;
    };
    s.Hooks.SetSimProgRelNo = [this](TMainState&, int n) { simProgRelNo = n; };
    Modules();
  }
  // Puts mods into the module table.
  void Modules() {
    // A test that changes mods must call Modules again, since the table holds copies made at
    // construction.
    for (int k = 1; k <= kModuleCount; ++k) {
      TModuleRec& m = s.CurrentModules[k];
      m.ModelName = mods.Names[k];
      m.RunIt = mods.Runs[k] ? 1 : 0;
      m.UsesPoldex = mods.Poldex[k];
      m.InVerDir = mods.InVerDir[k];
    }
  }
  // Clears all job hooks, including any a test set itself, so that none points at a destroyed
  // folder.
  ~SimFolder() { JobHooks() = TJobHooks{}; }

  std::string V(const std::string& name) const { return s.VersionDir + "/" + name; }
  std::string W(const std::string& name) const { return s.WorkDir + "/" + name; }
  std::string H(const std::string& name) const { return s.HomeDir + "/" + name; }

  // Data of the given vintage (0: no DVER header); the sets file names the
  // regions ("H1": b, row) and commodities ("H2": a, d) that the model reads.
  void Data(int setsVintage, int dataVintage) {
    // Vintage 5 gives a DVER header with value 5; vintage 0 still creates the file, but under a
    // header name that is not DVER.
    WriteRealHar(V("sets.har"), setsVintage ? "DVER" : "XXXX", float(setsVintage));
    {
      // The file just written is read back, given the two set headers and written over itself,
      // which keeps the vintage header.
      PHarData h;
      bool skipped = false;
      std::string err, headName;
      ASSERT_TRUE(ReadHarFile(V("sets.har"), h, false, false, skipped, err)) << err;
      for (const auto& [name, elements] :
           {std::pair<const char*, std::vector<std::string>>{"H1", {"b", "row"}},
            std::pair<const char*, std::vector<std::string>>{"H2", {"a", "d"}}}) {
        TPStrVec v;
        ASSERT_TRUE(AllocPStrVec(v, 2, err)) << err;
        // Elements of this vector count from 1, while the source list counts from 0.
        v[1] = elements[0];
        v[2] = elements[1];
        PHeadRec set;
        ASSERT_TRUE(Create1C(set, name, "set", v, 2, 3, err)) << err;
        ASSERT_TRUE(AddHeaderNil(h.get(), set, err)) << err;
      }
      ASSERT_TRUE(WriteHarFile(V("sets.har"), "test", "now", h.get(), headName, err)) << err;
    }
    WriteRealHar(V("basedata.har"), dataVintage ? "DVER" : "XXXX", float(dataVintage));
  }
  // Everything the derived-file switches look for, newer than its sources.
  void AllDerived() {
    WriteRealHar(V("default.prm"), "PARM", 1.0f);
    // Ageing the sources by 100 seconds makes the files written below newer. Data must have run
    // first, because changing the time of a missing sets.har or basedata.har throws.
    for (auto f : {"sets.har", "basedata.har", "default.prm"}) SetMtime(V(f), 100);
    for (const auto& sf : StdShockFiles) WriteAll(V(std::string(sf.Stem) + ".shk"), "x");
    for (auto f : {"devurozu.prm", "baseview.har", "baserate.har", "default.pel", "default.gel"})
      WriteAll(V(f), "x");
    // These two stand in for programs, so they are made executable, and aged so that default.pel
    // and default.gel count as newer.
    for (auto p : {"peelas", "geelas"}) {
      WriteAll(V(p), "x");
      std::filesystem::permissions(V(p), std::filesystem::perms::owner_all);
      SetMtime(V(p), 100);
    }
  }
  void Text(const std::string& path, const std::string& text) const { WriteAll(path, text); }
  std::string Read(const std::string& path) const { return ReadAll(path); }
  // The text with @H@, @V@ and @W@ standing for the folders.
  std::string Expand(std::string t) const {
    // Replaces every occurrence, so "@V@/x.shk" becomes the version folder followed by "/x.shk".
    for (auto [k, v] : {std::pair<std::string, std::string>{"@H@", s.HomeDir},
                        {"@V@", s.VersionDir},
                        {"@W@", s.WorkDir}})
      for (auto p = t.find(k); p != std::string::npos; p = t.find(k)) t.replace(p, k.size(), v);
    return t;
  }

  // Declared first because the constructor derives all other paths from it.
  TempFolder tmp_;
  TMainState s;
  ModuleSetup mods;
  bool autoSolve = false;
  // Stays -1 until the release hook is called.
  int simProgRelNo = -1;  // the release number the run's report gave
  // Must come before the sink, which appends to it: members are destroyed in reverse order, so the
  // sink goes first.
  std::vector<MsgRequest> msgs;
  ScopedMessageSink sink{[this](const MsgRequest& r) { msgs.push_back(r); }};
};

}  // namespace kx::testutil

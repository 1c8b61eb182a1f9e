// Where this checkout and its build tree keep what the tests use: the source
// and build folders, the fixtures, and the programs built for the tests to
// start. The build writes them into two small files of its own
// (tests/support/buildtree_dirs.cpp.in, and the programs' in
// tests/CMakeLists.txt), which every test program links, rather than onto
// every compile's command line: so no object but those two holds a path of
// the tree, and a second checkout of the same sources takes the rest from
// the compiler cache. Each test program's files are compiled with this
// header first (kx_test_executable), as with the command line's definitions
// before.
#pragma once

namespace kx::testutil::built {

extern const char* const kSourceDir;    // the checkout
extern const char* const kBinaryDir;    // its build tree
extern const char* const kFixturesDir;  // tests/fixtures

// The programs and folders the tests start or read, as the build made them.
extern const char* const kKillAtRename;  // the preload shim that kills a save at its rename
extern const char* const kFaultAt;       // kills, holds or fails a program at a chosen system call
extern const char* const kKxStub;
extern const char* const kKxCmd;
extern const char* const kFakeXdgMime;
extern const char* const kZkDemo;
extern const char* const kOneInstProbe;
extern const char* const kSessionProbe;
extern const char* const kViewerProbe;
extern const char* const kVeldo;
extern const char* const kGenDemo;  // writes Dravik's sample, and puts it in place
extern const char* const kTestRun;
extern const char* const kDravik;
extern const char* const kDravikDir;
extern const char* const kOrvane;
extern const char* const kQuillet;
extern const char* const kLintrop;
extern const char* const kLintropDir;
extern const char* const kMorlane;
extern const char* const kVarnix;
extern const char* const kKembir;
extern const char* const kTolva;
extern const char* const kMursen;
extern const char* const kArgRecorder;
extern const char* const kStandInsDir;

}  // namespace kx::testutil::built

#define KX_SOURCE_DIR (::kx::testutil::built::kSourceDir)
#define KX_BINARY_DIR (::kx::testutil::built::kBinaryDir)
#define KX_FIXTURES_DIR (::kx::testutil::built::kFixturesDir)
#define KILLATRENAME_PATH (::kx::testutil::built::kKillAtRename)
#define FAULTAT_PATH (::kx::testutil::built::kFaultAt)
#define KXSTUB_PATH (::kx::testutil::built::kKxStub)
#define KXCMD_PATH (::kx::testutil::built::kKxCmd)
#define FAKE_XDG_MIME_PATH (::kx::testutil::built::kFakeXdgMime)
#define ZKDEMO_PATH (::kx::testutil::built::kZkDemo)
#define ONEINST_PROBE_PATH (::kx::testutil::built::kOneInstProbe)
#define SESSION_PROBE_PATH (::kx::testutil::built::kSessionProbe)
#define VIEWERPROBE_PATH (::kx::testutil::built::kViewerProbe)
#define VELDO_PATH (::kx::testutil::built::kVeldo)
#define KX_TESTRUN_PATH (::kx::testutil::built::kTestRun)
#define DRAVIK_PATH (::kx::testutil::built::kDravik)
#define DRAVIK_DIR (::kx::testutil::built::kDravikDir)
#define ORVANE_PATH (::kx::testutil::built::kOrvane)
#define QUILLET_PATH (::kx::testutil::built::kQuillet)
#define LINTROP_PATH (::kx::testutil::built::kLintrop)
#define KX_LINTROP_DIR (::kx::testutil::built::kLintropDir)
#define MORLANE_PATH (::kx::testutil::built::kMorlane)
#define VARNIX_PATH (::kx::testutil::built::kVarnix)
#define KEMBIR_PATH (::kx::testutil::built::kKembir)
#define TOLVA_PATH (::kx::testutil::built::kTolva)
#define MURSEN_PATH (::kx::testutil::built::kMursen)
#define KX_ARGRECORDER (::kx::testutil::built::kArgRecorder)
#define STANDINS_DIR (::kx::testutil::built::kStandInsDir)

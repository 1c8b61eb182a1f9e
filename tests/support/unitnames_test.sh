#!/bin/bash
# unitnames_test.sh CHECK: the check that no test file changes the program it
# shares with others before its tests start, on planted pairs of test files.
set -uo pipefail
check=$1
source "$(dirname "$0")/plantcase.sh"
# case name, expected (fails|holds), first file, second file
plant() {
  local name=$1 want=$2
  printf '%b\n' "$3" > "$dir/a.cpp"
  printf '%b\n' "$4" > "$dir/b.cpp"
  judge "$name" "$want" "$check" "$dir/a.cpp" "$dir/b.cpp"
}
anon() { printf 'namespace kx {\nnamespace {\n\n%b\n\n}  // namespace\n}  // namespace kx\n' "$1"; }
plant test-files-plain holds \
  "$(anon 'void SetHome() { setenv("HOME", "/x", 1); }\nTEST(A, B) { setenv("LANG", "C", 1); }')" \
  "$(anon 'TEST(C, D) { qputenv("LANG", "C"); }')"
plant main-of-its-own fails "$(anon 'TEST(A, B) {}')" 'int  main (int argc, char** argv) { return 0; }'
plant environment-at-start fails "$(anon 'TEST(A, B) {}')" "$(anon 'const bool kSet =\n    (setenv("LANG", "C", 1), true);')"
plant environment-in-an-initializer fails \
  "$(anon 'TEST(A, B) {}')" "$(anon '  static const bool kSet = [] {\n    qputenv("LANG", "C");\n    return true;\n  }();')"
plant global-environment fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'struct Env : ::testing::Environment {};\nconst auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);')"
plant environment-through-a-function fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'bool SetLang() {\n    return ::setenv("LANG", "C", 1) == 0;\n  }\n  bool Both() { return SetLang(); }\n  const bool kSet = Both();')"
plant environment-in-a-constructor fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'struct Lang {\n    Lang() { ::setenv("LANG", "C", 1); }\n  };\n  const Lang kLang;')"
plant other-changes-at-start fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'const mode_t kMask = ::umask(077);')"
plant environ-set-at-start fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'char* kNone[] = {nullptr};\nconst bool kSet = (environ = kNone, true);')"
plant main-made-by-a-macro fails "$(anon 'TEST(A, B) {}')" \
  '#define OWN_MAIN int main(int argc, char** argv)\nOWN_MAIN { return argc > 9 && argv; }'
plant environment-only-when-called holds \
  "$(anon 'const auto kSetLang = [](const char* v) {\n    ::setenv("LANG", v, 1);\n  };\nTEST(A, B) { kSetLang("C"); }')" \
  "$(anon 'struct Case { const char* name; void (*set)(); };\nconst Case kCases[] = {\n    {"c", [] { ::setenv("LANG", "C", 1); }},\n    {"none", [] { ::unsetenv("LANG"); }},\n};\nconst std::string& Dir() {\n  static const std::string d = [] { ::setenv("TEMP", "/x", 1); return std::string("/x"); }();\n  return d;\n}\nint Run(const char* a, bool b = false) { ::setenv("A", a, b); return 0; }')"
plant environment-through-a-direct-initialization fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'int SetC() { return ::setenv("LANG", "C", 1); }\nconst int kSet(SetC());')"
plant environment-in-a-loaders-constructor fails "$(anon 'TEST(A, B) {}')" \
  "$(anon '__attribute__((constructor)) void Init() { ::setenv("LANG", "C", 1); }')"
plant environment-through-a-lambdas-variable fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'const auto kInit = [] { ::setenv("LANG", "C", 1); return 0; };\nconst int kSet = kInit();')"
plant environment-through-a-base-or-member fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'struct Base { Base() { ::setenv("A", "1", 1); } };\nstruct Derived : Base {};\nconst Derived kD;')"
plant environment-in-a-members-initializer fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'struct Env { int set = ::setenv("A", "1", 1); };\nstruct Holder { Env e; };\nconst Holder kH;')"
plant other-spellings-at-start fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'const bool kFlag = (GTEST_FLAG(break_on_failure) = true);\nconst bool kEnv = (environ[0] = nullptr, true);\nconst bool kLocale = (QLocale::setDefault(QLocale::c()), true);')"
plant a-static-members-initializer fails "$(anon 'TEST(A, B) {}')" \
  "$(anon 'struct Set {\n  static inline const int kSet = ::setenv("A", "1", 1);\n};')"
plant changes-never-run-at-start holds "$(anon 'TEST(A, B) {}')" \
  "$(anon 'using SetResult = decltype(::setenv("", "", 0));\nstatic_assert(noexcept(::umask(0)) || true);\nint Run(int r = ::setenv("A", "1", 1)) { return r; }\nstruct ScopedLang { ScopedLang() { ::setenv("LANG", "C", 1); } };\nconstexpr std::size_t kSize = sizeof(ScopedLang);\nstd::unique_ptr<ScopedLang> gLang;\nstruct Env { static int Make() { return ::setenv("A", "1", 1); } };\nstruct Table { static int Make() { return 1; } };\nconst int kT = Table::Make();')"
exit "$failed"

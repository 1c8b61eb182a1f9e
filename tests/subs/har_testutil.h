// Shared set-up of the console header-array tests: a run with plain settings,
// terminal output captured, and record files on numbered units in a fresh folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "subs/runtime.h"
#include "subs/zkrcon.h"
#include "subs/zkunit.h"

namespace kx::testing {

class HarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZkClearRun();
    std::string& r = ZKRCON();
    // recovery n, full prompts b, not silent, terminal input, tests on, conversion
    // reported, header-array echo off, openings echoed, creation echo on,
    // output to the terminal only, no stop, no report, no write error.
    const std::pair<int, char> pos[] = {{1, 'n'},  {2, ' '},  {5, 'b'},  {7, 'n'},  {8, 'n'},
                                        {9, 'n'},  {10, 'y'}, {11, 'n'}, {12, 'Y'}, {13, 'n'},
                                        {15, 'y'}, {17, 'y'}, {19, 'n'}, {21, 'n'}, {23, 'n'},
                                        {25, 'n'}};
    for (auto [p, c] : pos) r[static_cast<std::size_t>(p - 1)] = c;
    RtSetTerminal(nullptr, &out_);
    int u = 0;
    std::string desc, st;
    ZKUNI2("begin", u, desc, st);
    std::string t = ::testing::TempDir() + "kxharXXXXXX";
    const char* d = mkdtemp(t.data());
    ASSERT_NE(d, nullptr);
    dir_ = d;
  }
  void TearDown() override {
    RtCloseAll();
    RtSetTerminal(nullptr, nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // A new record file on unit (replacing any file of the name).
  void Create(int unit, const std::string& name) {
    ASSERT_EQ(RtOpen(unit, Path(name), RtStatus::Replace, true, false), 0);
  }
  void Reopen(int unit, const std::string& name) {
    RtClose(unit, false);
    ASSERT_EQ(RtOpen(unit, Path(name), RtStatus::Old, false, false), 0);
  }
  // Raw records, each written with the native framing.
  void WriteRaw(int unit, const std::vector<unsigned char>& rec) {
    ASSERT_EQ(RtWriteRecord(unit, rec.data(), rec.size()), 0);
  }
  std::string Out() const { return out_.str(); }

  std::ostringstream out_;
  std::string dir_;
};

// Little builder of raw record bytes for damaged fixtures.
struct Bytes {
  std::vector<unsigned char> b;
  Bytes& S(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& I(std::int32_t v) {
    auto* p = reinterpret_cast<unsigned char*>(&v);
    b.insert(b.end(), p, p + 4);
    return *this;
  }
  Bytes& F(float v) {
    auto* p = reinterpret_cast<unsigned char*>(&v);
    b.insert(b.end(), p, p + 4);
    return *this;
  }
};

}  // namespace kx::testing

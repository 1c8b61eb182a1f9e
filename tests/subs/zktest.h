// Test support for the console library: a fresh run state, the terminal captured
// in strings and a temporary current folder.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "subs/runtime.h"
#include "subs/zkrcon.h"
#include "subs/zkunit.h"
#include "support/wrapped.h"

namespace kx::test {

// The terminal lines that tell the user which file is meant (ZKIEFN): one
// while the label and the name leave room, else the label and the name on
// two, which the terminal's width may break in turn.
inline std::string NamedFileLines(const std::string& label, const std::string& full) {
  if (full.size() + label.size() < 72) return " (" + label + " '" + full + "'.)";
  return " (" + label + "\n   '" + full + "'.)";
}

class ZkFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A test may start afresh within itself: the folder it had goes first.
    if (!dir_.empty()) TearDown();
    std::string tmpl = (std::filesystem::temp_directory_path() / "zktestXXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << tmpl << ": " << std::strerror(errno);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    RtCloseAll();
    ZkClearRun();
    int u = 0;
    std::string st;
    ZKUNIT("begin", u, st);
    ZKSLOG(false, 0, 'n', st);
    ZKSREC(true);
    ZKSSTI("n", 0, st);
    ZKSSIF(false, 0);
    ZKSRPT(false, 0);
    ZKSSTP(false);
    ZKSSIL(false);
    ZKSEFO(true);
    ZKSECI(true);
    int zero = 0;
    ZKWRN("st", zero);
    char c = ' ';
    int a = 0, b = 0, n = 0;
    ZKSTIL("b", 'n', c, a, b, n, st);
    in_.str("");
    in_.clear();
    out_.str("");
    RtSetTerminal(&in_, &out_);
  }
  void TearDown() override {
    RtSetTerminal(nullptr, nullptr);
    RtCloseAll();
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }
  // Terminal lines written so far (each as shown, with its leading blank).
  std::vector<std::string> Lines() const {
    std::vector<std::string> v;
    std::istringstream is(out_.str());
    std::string l;
    while (std::getline(is, l)) v.push_back(l);
    return v;
  }
  // Lines as handed to the writer (the one leading blank of the terminal removed).
  std::vector<std::string> Handed() const {
    std::vector<std::string> v;
    for (auto l : Lines()) v.push_back(l.empty() ? l : l.substr(1));
    return v;
  }
  void ClearOut() { out_.str(""); }
  void Input(const std::string& s) {
    in_.str(s);
    in_.clear();
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
  }
  std::string dir_;
  std::filesystem::path old_;
  std::istringstream in_;
  std::ostringstream out_;
};

}  // namespace kx::test

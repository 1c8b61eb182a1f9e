// A Morlane session on a program folder, offscreen, run by session_probe
// (tests/sensitivity/session_probe.cpp) as a program of its own, for the tests
// that end a session outright or play two users of one program folder.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace kx::testutil {

// The probe on the folder, with the test's environment and the variables
// given, run through the words of runAs first when there are any (setpriv
// and its switches, to run as another user); its pid.
inline pid_t StartSession(const std::string& report, const std::string& home, const std::string& value,
                          const std::string& mode, const std::vector<std::string>& extra,
                          const std::vector<std::string>& runAs = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("MORLANE_STANDIN_", 0) != 0) env.emplace_back(*e);
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back("COMSPEC=" + home + "/kxcmd");
  env.push_back("ZKDIR=" + home);
  // Later items win: the variables given replace the test's own.
  for (const std::string& x : extra) {
    const std::string name = x.substr(0, x.find('=') + 1);
    for (std::string& e : env)
      if (e.rfind(name, 0) == 0) e = x;
    bool there = false;
    for (const std::string& e : env) there = there || e == x;
    if (!there) env.push_back(x);
  }
  std::vector<std::string> args = runAs;
  for (const std::string& a : {std::string(SESSION_PROBE_PATH), report, home, value, mode}) args.push_back(a);
  std::vector<char*> cargs, cenv;
  for (auto& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(cargs[0], cargs.data(), cenv.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace kx::testutil

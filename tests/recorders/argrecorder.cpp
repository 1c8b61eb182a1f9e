// Records one start: a line with the current folder and each argument,
// separated by tabs, appended to the file that KX_RECORD_FILE names. The line
// is written to a new file and renamed into place so that a test waiting for
// it never reads half a line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const char* target = std::getenv("KX_RECORD_FILE");
  if (target == nullptr) return 2;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return 3;
  std::string line = cwd;
  for (int i = 1; i < argc; ++i) line += std::string("\t") + argv[i];
  const std::string tmp = std::string(target) + "." + std::to_string(getpid());
  {
    std::ofstream out(tmp);
    out << line << "\n";
    if (!out) return 4;
  }
  return std::rename(tmp.c_str(), target) == 0 ? 0 : 5;
}

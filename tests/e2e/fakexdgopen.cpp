// Stand-in for the desktop's xdg-open in the help tests: appends the address
// it was asked to open, one a line, to $KX_FAKE_OPEN_RECORD, and fails (as the
// real one does) for a file address whose file does not exist.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const std::string target = argv[1];
  if (const char* rec = std::getenv("KX_FAKE_OPEN_RECORD")) {
    std::ofstream out(rec, std::ios::app);
    out << target << '\n';
  }
  const std::string scheme = "file://";
  if (target.rfind(scheme, 0) == 0) {
    std::string path = target.substr(scheme.size());
    path = path.substr(0, path.find('#'));
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 2;
  }
  return 0;
}

// Stand-in for the desktop's xdg-mime in the file-association tests: answers
// "query default TYPE" from KX_FAKE_XDG_DEFAULTS ("type=app.desktop;..."),
// and records its arguments, one a line, in $KX_FAKE_XDG_ARGS when set.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (const char* rec = std::getenv("KX_FAKE_XDG_ARGS")) {
    std::ofstream out(rec);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  }
  if (argc != 4 || std::string(argv[1]) != "query" || std::string(argv[2]) != "default") return 1;
  const char* map = std::getenv("KX_FAKE_XDG_DEFAULTS");
  std::string m = map ? map : "";
  std::string want = std::string(argv[3]) + "=";
  std::size_t pos = 0;
  while (pos < m.size()) {
    std::size_t e = m.find(';', pos);
    std::string item = m.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
    if (item.rfind(want, 0) == 0) std::cout << item.substr(want.size()) << '\n';
    if (e == std::string::npos) break;
    pos = e + 1;
  }
  return 0;
}

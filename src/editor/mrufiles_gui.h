// Recently used files as menu items kept in an ini file, and a window's
// placement restored from one.
#pragma once

#include <QAction>
#include <QMenu>

#include <functional>
#include <string>
#include <vector>

namespace kx {

inline constexpr int kMaxMRUFiles = 60;

class TMRUFILES {
 public:
  int32_t Count = 0;
  std::string IniName;
  std::vector<QAction*> Items;  // slot 1 first; owned by the menu until Save

  // Inserts the slots hidden before `before` (at the end when null) and reads the list.
  void Init(QMenu* menu, QAction* before, const std::string& iniName,
            std::function<void(QAction*)> onClick, int count);
  void Add(const std::string& fileName);
  // Writes the names that still exist under MRU1, MRU2, ... and frees the
  // items; false with err when the file could not be written, for the caller
  // to tell.
  bool Save(std::string& err);
  std::string Caption(int slot) const;  // slot 1..Count

 private:
  void ShowFilled();
};

// Sets the window's normal rectangle (and maximised state) from section "xpos".
// A rectangle that lies on no screen is moved onto the primary one.
void RestorePlacement(const std::string& iniName, QWidget* window);

}  // namespace kx

/*
 * Keeps a list of recent files as menu items whose texts are the list itself; a slot with an empty
 * text is free and hidden. Init must come first, since it creates the items and fills them from
 * the ini file. Add reorders the texts, and Save writes them back and deletes the items. Save has
 * to run while the menu still exists, because the items are its children. RestorePlacement works
 * apart from the list, on a window.
 */
#include "editor/mrufiles_gui.h"

#include <QWidget>

#include "foundations/screenfit_gui.h"
#include "foundations/vyutil.h"
#include "platform/inifile.h"
#include "platform/textutil.h"
#include "platform/pathname_gui.h"

namespace kx {

void TMRUFILES::Init(QMenu* menu, QAction* before, const std::string& iniName,
                     std::function<void(QAction*)> onClick, int count) {
  Count = std::clamp(count, 1, kMaxMRUFiles);
  IniName = iniName;
  Items.clear();
  for (int i = 0; i < Count; ++i) {
    auto* a = new QAction(menu);
    a->setVisible(false);
    if (onClick) QObject::connect(a, &QAction::triggered, [a, onClick] { onClick(a); });
    menu->insertAction(before, a);
    Items.push_back(a);
  }
  IniFile ini(iniName);
  int filled = 0;
  for (int k = 1; k <= Count; ++k) {
    std::string v = ini.ReadString("MRUFiles", "MRU" + std::to_string(k), "");
    // Missing files and repeats use up no slot, so the filled slots have no gaps.
    if (v.empty() || !SafeFileExists(v)) continue;
    bool dup = false;
    for (int j = 0; j < filled; ++j) dup = dup || SameTextAscii(Caption(j + 1), v);
    if (dup) continue;
    Items[static_cast<std::size_t>(filled++)]->setText(PathToQString(v));
  }
  ShowFilled();
}

std::string TMRUFILES::Caption(int slot) const {
  if (slot < 1 || slot > static_cast<int>(Items.size())) return {};
  return QStringToPath(Items[static_cast<std::size_t>(slot - 1)]->text());
}

void TMRUFILES::ShowFilled() {
  for (QAction* a : Items) a->setVisible(!a->text().isEmpty());
}

void TMRUFILES::Add(const std::string& fileName) {
  if (Items.empty()) return;
  // A new name pushes the last slot's text out; a known one moves up from its own slot. With A, B,
  // C, D, adding C gives C, A, B, D.
  int slot = Count;
  for (int i = 1; i <= Count; ++i)
    if (SameTextAscii(Caption(i), fileName)) {
      slot = i;
      break;
    }
  for (int i = slot; i > 1; --i)
    Items[static_cast<std::size_t>(i - 1)]->setText(Items[static_cast<std::size_t>(i - 2)]->text());
  Items[0]->setText(PathToQString(fileName));
  ShowFilled();
}

bool TMRUFILES::Save(std::string& err) {
  if (IniName.empty()) return true;
  IniFile ini(IniName);
  int key = 1;
  for (int i = 1; i <= static_cast<int>(Items.size()); ++i) {
    // The caption is copied before the item that holds it is deleted.
    std::string c = Caption(i);
    delete Items[static_cast<std::size_t>(i - 1)];
    if (!c.empty() && SafeFileExists(c)) ini.WriteString("MRUFiles", "MRU" + std::to_string(key++), c);
  }
  Items.clear();
  return !ini.Modified() || ini.UpdateFile(err);
}

void RestorePlacement(const std::string& iniName, QWidget* w) {
  IniFile ini(iniName);
  const QRect cur = w->geometry();
  int left = ini.ReadInteger("xpos", "Left", cur.left());
  int top = ini.ReadInteger("xpos", "Top", cur.top());
  // The defaults are left plus width and top plus height, matching the subtraction below;
  // QRect::right() would be one less.
  int right = ini.ReadInteger("xpos", "Right", cur.left() + cur.width());
  int bottom = ini.ReadInteger("xpos", "Bottom", cur.top() + cur.height());
  int showCmd = ini.ReadInteger("xpos", "ShowCmd", 0);
  PlaceOnScreen(w, QRect(left, top, std::max(1, right - left), std::max(1, bottom - top)));
  if (showCmd == 3)
    w->setWindowState(w->windowState() | Qt::WindowMaximized);
  else
    w->setWindowState(w->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
}

}  // namespace kx

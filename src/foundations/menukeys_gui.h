// Menu items whose state is set as their menu opens, kept right for their
// shortcut keys too.
#pragma once

class QWidget;

namespace kx {

// Before a key that an item of the window's menu bar carries is matched, the
// opening handlers (aboutToShow) of the menus on the way to that item run,
// outermost first, as opening them would; a disabled menu stops the way.
// So an item that is enabled or disabled only as its menu opens has the
// state it would show when its key is pressed. A key whose item then shows
// enabled runs that item wherever the focus is in the window: no control
// (a text editor, a grid, a line) takes it as its own. Lives as long as the
// window.
void KeepMenuShortcutsCurrent(QWidget* window);

}  // namespace kx

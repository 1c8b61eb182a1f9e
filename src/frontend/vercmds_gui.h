// Binds the version commands, the version archive submenu, the Developer
// menu's version items and the Modules command's dialog to the main window.
#pragma once

#include <memory>

#include "frontend/vercmds.h"

namespace kx {

class TMainForm;

// Connects the actions and menus of the window and sets its RunVerOptDialog.
// The seams get the window's dialogs; the returned object may be adjusted
// (tests put their own dialogs in) and lives as long as the window.
std::shared_ptr<TVersionSeams> BindVersionCommands(TMainForm& form);

}  // namespace kx

// The dialogue in which the user inspects and replaces the temporary folder.
#pragma once

#include <functional>
#include <string>

namespace kx {

// The folder dialog: starts at folder, lets the user make a new folder, and
// gives the chosen one; false on Cancel. Tests give their own.
using FolderChooser = std::function<bool(std::string& folder, int helpContext)>;
FolderChooser SetFolderChooser(FolderChooser chooser);

// The folder dialog with its checks (illegal characters, unchanged folder,
// writable when mustWrite); true with the folder when one was accepted.
bool ChooseWriteableDir(std::string& folder, bool mustWrite, int helpContext);

// Explains the temporary folder and lets the user choose another: the
// default folder (when offered) or one from the folder dialog, refused when
// unsafe to empty. newFolder is the current folder unless a choice is accepted.
void OfferChangeTempDir(const std::string& program, const std::string& programDir, const std::string& keepDir,
                        int helpContext, const std::string& defaultDir, bool offerDefault,
                        std::string& newFolder, const std::string& currentDir);

}  // namespace kx

// Opening a document or web address from a window: it opens with the
// desktop's program for it, or a box says why it cannot.
#pragma once

#include <string>

class QWidget;

namespace kx {

// Asks the desktop to open the document or address (a test's opener
// first). Says why in a box, naming what was to be opened, when no opener
// is set up, when it cannot be started, or when it ends in failure within
// its first minute (no program for that kind of document or address, or
// that program failed); an opener still running then is taken as having
// opened it. Never waits: the window stays responsive. failure, when given,
// takes the place of "Cannot open" and the target, why still after it.
void ShellOpenFile(QWidget* owner, const std::string& fileOrAddress, const std::string& failure = {});

}  // namespace kx

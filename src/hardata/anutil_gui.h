// The memo form of CleanLine.
#pragma once

class QPlainTextEdit;

namespace kx {

// Cleans every line of the memo (CleanLine) and marks it as not modified.
void CleanMemoLines(QPlainTextEdit* memo);

}  // namespace kx

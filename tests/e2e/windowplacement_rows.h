// The rows of the window-placement table: each kind of top-level window the
// suite's sources make, and how a test makes one.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kx {

using MakeWindow = std::function<std::unique_ptr<QWidget>()>;

template <class T, class... A>
MakeWindow MakeOf(A... a) {
  return [=]() -> std::unique_ptr<QWidget> { return std::make_unique<T>(a...); };
}

struct WindowRow {
  const char* name;
  MakeWindow make;  // null: shown through the row named in why
  const char* why = nullptr;
};

// The viewer's windows (their headers do not go with the editor's).
std::vector<WindowRow> ViewerWindowRows();

}  // namespace kx

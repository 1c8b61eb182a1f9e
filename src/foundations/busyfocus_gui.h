#pragma once
// A window or panel disabled while work goes on keeps no keyboard focus: the
// control that had it (or the one the work asks for) gets it back at the end.

#include <QPointer>
#include <QWidget>

namespace kx {

class TBusyFocus {
 public:
  // Before `area` is disabled: where the focus of its window is.
  void Hold(QWidget* area) {
    if (area->isEnabled()) focus_ = area->window()->focusWidget();
  }
  // While disabled: the control to have the focus at the end instead.
  void Send(QWidget* w) { focus_ = w; }
  // After the area is enabled again.
  void Return() {
    if (focus_ && focus_->isVisible()) focus_->setFocus();
    focus_ = nullptr;
  }

 private:
  QPointer<QWidget> focus_;
};

}  // namespace kx

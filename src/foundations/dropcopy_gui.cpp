/*
 * One filter on the application object sees drag events ahead of the control they are meant for.
 * Drags started inside the program or already limited to a copy go through untouched; others from
 * outside are refused or replayed copy-only.
 */
#include "foundations/dropcopy_gui.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QObject>

namespace kx {

namespace {

// Hands the control a copy of the event that offers nothing but a copy, and
// passes its answer back to the drag.
class TCopyDrops : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* target, QEvent* e) override {
    const QEvent::Type t = e->type();
    // The replayed event comes through this filter as well; busy_ lets it pass on to the control.
    if (busy_ || (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop)) return false;
    // Qt derives the enter and move events from QDropEvent, so one cast serves all three types.
    auto* d = static_cast<QDropEvent*>(e);
    if (d->source() != nullptr) return false;  // a drag inside the program moves what it likes
    if (d->possibleActions() == Qt::CopyAction) return false;
    if (!(d->possibleActions() & Qt::CopyAction)) {
      d->setDropAction(Qt::IgnoreAction);
      d->ignore();
      return true;
    }
    const QPoint at = d->position().toPoint();
    busy_ = true;
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
    if (t == QEvent::DragEnter) {
      QDragEnterEvent c(at, Qt::CopyAction, d->mimeData(), d->buttons(), d->modifiers());
      c.ignore();
      QCoreApplication::sendEvent(target, &c);
      accepted = c.isAccepted();
      action = c.dropAction();
    } else if (t == QEvent::DragMove) {
      QDragMoveEvent c(at, Qt::CopyAction, d->mimeData(), d->buttons(), d->modifiers());
      c.ignore();
      QCoreApplication::sendEvent(target, &c);
      accepted = c.isAccepted();
      action = c.dropAction();
    } else {
      QDropEvent c(d->position(), Qt::CopyAction, d->mimeData(), d->buttons(), d->modifiers());
      c.ignore();
      QCoreApplication::sendEvent(target, &c);
      accepted = c.isAccepted();
      action = c.dropAction();
    }
    busy_ = false;
    // When a drag offering Copy and Move is accepted, Copy is reported, so the source has no Move
    // to complete by deleting; an accepted Ignore stays Ignore.
    d->setDropAction(accepted ? (action == Qt::IgnoreAction ? Qt::IgnoreAction : Qt::CopyAction)
                              : Qt::IgnoreAction);
    d->setAccepted(accepted);
    return true;
  }

 private:
  bool busy_ = false;
};

}  // namespace

void InstallCopyDrops() {
  static const QString kName = QStringLiteral("kxCopyDrops");
  // The name on this direct child of qApp records the installation. Without an application nothing
  // is recorded, so a later call can still install it.
  if (qApp == nullptr || qApp->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly) != nullptr) return;
  auto* filter = new TCopyDrops(qApp);
  filter->setObjectName(kName);
  qApp->installEventFilter(filter);
}

}  // namespace kx

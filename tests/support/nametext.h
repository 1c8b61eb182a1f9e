// Folder and file names beyond Latin-1 for the window tests, and typing into a
// control as a keyboard or an input method does.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "support/onmodal.h"

namespace kx::testutil {

// UTF-8 bytes, as the file system holds the names.
struct NameCase {
  const char* folder;
  const char* stem;
};
inline const NameCase kNameCases[] = {
    {"Mod\xC3\xA8les", "caf\xC3\xA9"},                                          // Modèles/café
    {"Gr\xC3\xB6\xC3\x9F" "e\xE2\x82\xAC", "na\xC3\xAFve\xE2\x82\xAC"},         // Größe€/naïve€
    {"\xE6\xA8\xA1\xE5\x9E\x8B \xE2\x82\xAC", "\xE7\xBB\x93\xE6\x9E\x9C"},      // 模型 €/结果
};

inline QString Shown(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// Each character one key press that carries its text, as an input method
// delivers characters without a key of their own.
inline void TypeText(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

// Puts name into a shown file dialog's name box, as a user types it over
// what is there. Never selectFile for this: it leaves the box as it was once
// the box has the focus, which it has whenever the dialog became active
// before the test met it, and the dialog then answers with its folder. The
// dialog may show a full path by its last part alone; its choice is then the
// file typed.
inline bool TypeFileName(QFileDialog* d, const QString& name) {
  auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (edit == nullptr) return false;
  edit->setText(name);
  const auto inFolder = [d](const QString& n) { return QDir::cleanPath(d->directory().absoluteFilePath(n)); };
  if (edit->text() == name || QDir::cleanPath(d->selectedFiles().value(0)) == inFolder(name)) return true;
  ADD_FAILURE() << "typed " << name.toStdString() << ", the name box holds " << edit->text().toStdString()
                << " (the dialog's folder " << d->directory().absolutePath().toStdString() << ", its choice "
                << d->selectedFiles().join(QLatin1Char('|')).toStdString() << ")";
  return false;
}

// Runs f on the next file dialog once it is the modal window (over another
// modal window, too).
inline void OnFileDialog(std::function<void(QFileDialog*)> f) {
  auto* t = NewHandlerTimer();
  t->setInterval(10);
  QObject::connect(t, &QTimer::timeout, [t, f] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (d == nullptr || BeingHandled(d)) return;
    t->stop();
    t->deleteLater();
    QPointer<QWidget> met(d);
    HandleWindow(d, [&f](QWidget* w) { f(static_cast<QFileDialog*>(w)); });
    if (met) WatchHandledWindow(met);  // a dialog its handler left open is told, not waited on for good
  });
  t->start();
}

// The names in a folder, as bytes.
inline std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

}  // namespace kx::testutil

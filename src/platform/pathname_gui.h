// File names between Qt strings and paths. A path is the system's bytes (UTF-8
// here), never Latin-1 like the texts inside files: every conversion of a name,
// a folder or a message that names them goes through these two.
#pragma once

#include <QString>

#include <string>

namespace kx {

QString PathToQString(const std::string& path);
std::string QStringToPath(const QString& name);

// A message's text, which names files (the system's UTF-8) and quotes texts
// from files (Latin-1 bytes): each whole UTF-8 character shows as such and
// every other byte as Latin-1; CR LF breaks the line once.
QString MessageText(const std::string& text);

}  // namespace kx

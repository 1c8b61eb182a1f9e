// Which program the desktop opens a file type with: the type of an extension
// from the shared MIME database, its default application from xdg-mime, and
// that application's Exec line. Missing tools or entries mean no association.
#pragma once

#include <string>

namespace kx {

// The MIME type whose glob "*<ext>" the shared MIME database lists
// ($XDG_DATA_HOME, then $XDG_DATA_DIRS, each under mime/globs2); "" when none.
std::string MimeTypeForExtension(const std::string& extWithDot);

// True with the open command when the extension has a type, the type a
// description and a default application with an Exec line. The report tells
// each step as far as it got.
bool LookupFileAssociation(const std::string& extWithDot, std::string& fileType,
                           std::string& description, std::string& report, std::string& command);
bool HasFileAssociation(const std::string& extWithDot);
// The open command; "" when the lookup fails.
void GetOpenCommand(const std::string& extWithDot, std::string& command);

}  // namespace kx

// The user's-file door for a printer's output file: printed beside its
// target and renamed over it once whole.
#pragma once

#include "platform/pathname_gui.h"
#include "platform/userfile.h"

#include <sys/stat.h>

#include <QPrinter>
#include <QString>

#include <functional>
#include <string>

namespace kx {

// Prints through print onto the printer's output file by the door: the
// printer writes a temporary beside it, which takes the file's place only
// when whole says it is. A fifo or a device is printed on as it is, and not
// read back. The printer's output file name is the same again afterwards.
// False with the door's message naming the file.
inline bool PrintToUserFile(QPrinter& printer, const std::function<bool()>& print,
                            const std::function<bool(const QString& written)>& whole, std::string& err) {
  const QString target = printer.outputFileName();
  const bool ok = WriteUserFileNamed(
      QStringToPath(target),
      [&](const std::string& writePath) {
        printer.setOutputFileName(PathToQString(writePath));
        struct stat st{};
        const bool file = ::stat(writePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        const bool printed = print() && (!file || whole(printer.outputFileName()));
        printer.setOutputFileName(target);
        return printed;
      },
      err);
  printer.setOutputFileName(target);
  return ok;
}

}  // namespace kx

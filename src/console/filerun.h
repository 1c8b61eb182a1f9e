// State and steps shared by the small console programs that work through four
// formatted files: the files, the run's status and who found its error.
#pragma once

#include <string>
#include <string_view>

namespace kx {

// Says, on the terminal too, that another run is putting its results in
// place beside the files whose record (its full name) speaks for them, so
// that nothing was done; gives the status the run ends with.
const char* SayOtherRunAtWork(const std::string& record, std::string& st);

struct ConsoleFileRun {
  int unit[4] = {0, 0, 0, 0};
  bool opened[4] = {false, false, false, false};
  std::string name[4];
  bool own = false;  // the error was found here, not by a called routine
  std::string st;

  // The program's own error: msg becomes the status; always false.
  bool Fail(const char* msg);
  bool Ok() const;
  // End of file or another read failure on unit u, reported; always false.
  bool ReadFail(int u, int rc);
  // A write failure on unit u, reported; always false.
  bool WriteFail(int u, int rc);
  // The heading, then the file asked for and opened; false (with notOpened as
  // the program's own error when the file was not opened) on failure.
  bool Open(int which, const char* heading, const char* status, const char* notOpened);
  // The asking and opening of Open without its heading.
  bool OpenFile(int which, const char* status, const char* notOpened);

  // Refuses to go on from files whose record (its full name) does not speak
  // for them because another run is putting its results in place beside
  // them at this moment; said on the terminal too. Always false.
  bool OtherRunAtWork(const std::string& record);

  // An output that the run time would not open (rc, its status), said with
  // its reason and the file's name, on the terminal too: a file it may not
  // replace (several names, another user's, a device, a read-only folder),
  // another run at work on it, a killed run's unfinished results, a disk
  // error. status is the run's own status for the rest. Always false.
  bool OutputRefused(const std::string& file, int rc, const char* status);

  // The program's banner and start; a failure there stops the program.
  void Start(std::string_view banner, std::string_view program);
  // Starts the trace of a failed run under the program's name.
  void Trace(std::string_view program);
};

}  // namespace kx

/*
 * Carries the steps of a console run on one shared status, st: a step that fails leaves its error
 * there and returns false, so callers can pass the result straight up. Steps that find the error
 * themselves also set own, which nothing here clears, and Trace picks its call by it at the end.
 */
#include "console/filerun.h"

#include "subs/rtcommit.h"
#include "subs/runtime.h"
#include "subs/zkerr.h"
#include "subs/zkopen.h"
#include "subs/zkrcon.h"
#include "subs/zkstop.h"
#include "subs/zkstrt.h"
#include "subs/zktog.h"

namespace kx {

bool ConsoleFileRun::Fail(const char* msg) {
  st = msg;
  own = true;
  return false;
}

bool ConsoleFileRun::Ok() const { return !ZkIsErr(st); }

bool ConsoleFileRun::ReadFail(int u, int rc) {
  if (rc == kRtEof) ZKEOFE(u, st);
  else ZKRERR(u, rc, st);
  own = true;
  return false;
}

bool ConsoleFileRun::WriteFail(int u, int rc) {
  ZKWERR(u, rc, st);
  own = true;
  return false;
}

bool ConsoleFileRun::Open(int which, const char* heading, const char* status, const char* notOpened) {
  ZKTO(heading, st);
  if (!Ok()) return false;
  return OpenFile(which, status, notOpened);
}

// An error status from OPFILE goes up with own left as it was; a good status with opened[which]
// still false becomes notOpened, the program's own error.
bool ConsoleFileRun::OpenFile(int which, const char* status, const char* notOpened) {
  OPFILE(unit[which], status, "formatted", name[which], opened[which], st);
  if (!Ok()) return false;
  if (!opened[which]) return Fail(notOpened);
  return true;
}

namespace {

const char* const kOtherRunAtWork = "E-Another run is at work in the folder";

}  // namespace

// st holds only the outcome of the printing here; the caller has to store the returned text as the
// run's status, as OtherRunAtWork does through Fail.
const char* SayOtherRunAtWork(const std::string& record, std::string& st) {
  ZkTellTerminalToo();
  ZKTO1("\n Another run is putting its results in place in this folder at this moment: the files that %t", record, 0,
        st);
  if (!ZkIsErr(st)) ZKTO(" speaks for are changing. Nothing has been changed. Run again once that run has finished.", st);
  return kOtherRunAtWork;
}

bool ConsoleFileRun::OtherRunAtWork(const std::string& record) { return Fail(SayOtherRunAtWork(record, st)); }

bool ConsoleFileRun::OutputRefused(const std::string& file, int rc, const char* status) {
  ZkTellTerminalToo();
  if (rc == kRtErrUnsettled) {
    // What to do about the killed run is said whole.
    ZKTIOS(rc);
    return Fail(UnsettledTag(RtLastErrorText()));
  }
  ZKTO1("\n \\%\\% UNABLE TO WRITE THE FILE \\b'%t'.", RtFullName(file), 0, st);
  // Taken before the next messages are printed; the general text for rc stands in when no detailed
  // one was left.
  const std::string why = RtLastErrorText().empty() ? RtIostatText(rc) : RtLastErrorText();
  if (Ok()) ZkBecause(why, st);
  if (Ok()) ZKTO(" Nothing has been changed.", st);
  // Being busy overrides the caller's status, so both ways of meeting another run end alike.
  if (rc == kRtErrBusy) {
    if (Ok()) ZKTO(" Run again once that run has finished.", st);
    return Fail(kOtherRunAtWork);
  }
  return Fail(status);
}

void ConsoleFileRun::Start(std::string_view banner, std::string_view program) {
  ZKSTRT(ZkPad(banner, 70), "1996-2004", true, true, program, 22000, st);
  if (ZkIsErr(st)) ZKSTOP(st);
}

void ConsoleFileRun::Trace(std::string_view program) {
  if (own) PERETM(program, st);
  else PERET(program);
}

}  // namespace kx

// The console run time: numbered units over files (formatted text records and
// length-framed unformatted records), the terminal, inquiry, list-directed reading
// and the I/O status values with their texts.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// I/O status values: 0 success, kRtEof end of file, positive values are errors.
inline constexpr int kRtEof = -1;
inline constexpr int kRtErrNotConnected = 9001;  // no file on the unit
inline constexpr int kRtErrConnected = 9002;     // the unit already has a file
inline constexpr int kRtErrExists = 9003;        // status "new" but the file exists
inline constexpr int kRtErrForm = 9004;          // formatted operation on an unformatted file or the reverse
inline constexpr int kRtErrRecl = 9005;          // record longer than the record length
inline constexpr int kRtErrBadRecord = 9006;     // damaged record framing
inline constexpr int kRtErrReadOnly = 9007;      // write to a file opened for reading only
inline constexpr int kRtErrBadUnit = 9008;       // unit number out of range
inline constexpr int kRtErrListItem = 9009;      // bad item in list-directed input
inline constexpr int kRtErrBackspace = 9010;     // backspace before the first record
inline constexpr int kRtErrEndless = 9011;       // a terminal line without an end in sight
inline constexpr int kRtErrUnsettled = 9012;     // a killed run's commit in the folder cannot be settled
inline constexpr int kRtErrBusy = 9013;          // another run holds the file for its own run

enum class RtStatus { Old, New, Replace, Staged, Rewrite };

// Units of regular files keep what is written in a large buffer: a record
// reaches the file when the buffer fills, at RtFlush, RtRewind, a read, RtClose
// and at the end of the program. Until a file holds 64 KiB, units marked line
// by line (RtSetLineFlush) and devices and pipes pass every record on at once.
// A write that fails while the buffer goes out is reported by the call that
// sent it, and by every later write, flush and the close of that unit.

// Opens name on unit. Old: the file must exist; New: it must not (created
// exclusively); Replace: created or emptied. Staged: written under a temporary
// name in name's folder, held locked by this process, and put in name's place
// only when the unit is closed with keep (on the disk before and after the
// rename); closed with delete, or left open at RtCloseAll(false), it vanishes
// and whatever name held stays untouched. It never takes the place of a file
// the run reads (it vanishes then too); Rewrite stages as Staged a file that
// is to take the place of one the run has read. Every open first settles
// what a killed run left half committed in the file's folder and removes the
// temporaries and backups that dead runs left there; it fails with
// kRtErrUnsettled (the last error's text says what to restore by hand) when
// an intent that could not be settled safely names the file (by its name, or
// as the file it is); files it does not name are opened. readWrite false
// opens for reading only. recl > 0 limits formatted records to recl characters.
// A run whose outputs are put in place together (RtCommitTogether) holds
// every file it opens until its end, where every other such run can see it:
// shared while it only reads the file, exclusive once it may write or
// replace it (the file an output replaces too); a file another run holds so
// that the two would clash fails with kRtErrBusy. What it read must still be
// as it read it when its outputs are put in place, or none of them is.
int RtOpen(int unit, std::string_view name, RtStatus status, bool readWrite, bool formatted,
           int recl = 0);
// A new file on unit that no other run can see unlocked: created locked under
// a temporary name in folder (settled first, as RtOpen does), written there,
// and given its name by RtNameHeld, which never replaces a file (kRtErrExists)
// and writes what waits first; the temporary name stays as a second link
// until the unit is closed, the mark of a file the suite made. Killed before
// the naming, the run leaves only a temporary that the next open in the
// folder removes.
int RtOpenHeld(int unit, const std::string& folder, bool formatted);
int RtNameHeld(int unit, std::string_view name);
// A file of no name on unit, in memory: a run's first lines where the
// current folder takes no file (read-only, or full). Closed, it is gone.
int RtOpenMemory(int unit, bool formatted);
// Whether the unit's file has room for bytes more on its disk (reserved for
// it where the file system can say): false only when the disk is full.
bool RtHasRoom(int unit, std::size_t bytes);
// Closes the unit, deleting the file when del is true. A failure to write what
// was still waiting is the result.
int RtClose(int unit, bool del);
// Writes what waits in the unit's buffer (every unit's for RtFlushAll, which
// names the first unit that failed).
int RtFlush(int unit);
int RtFlushAll(int* failedUnit = nullptr);
// Every record of the unit goes to the file at once (a log that a user watches).
void RtSetLineFlush(int unit, bool on);
int RtRewind(int unit);
int RtBackspace(int unit);

// Formatted records. A read drops the line end (LF, or CR LF).
int RtReadLine(int unit, std::string& line);
int RtWriteLine(int unit, std::string_view line);
// Unformatted records in the native ("New Fujitsu") framing.
int RtReadRecord(int unit, std::vector<unsigned char>& record);
// The same record left where the unit holds it when it lies whole in the
// unit's buffer (data points there, valid only till the unit's next
// operation), else copied into spare (data points to spare). Saves a copy of
// the many short records of a large array.
int RtReadRecordInPlace(int unit, const unsigned char*& data, std::size_t& len,
                        std::vector<unsigned char>& spare);
int RtWriteRecord(int unit, const void* data, std::size_t len);
// One record made of pieces laid end to end, without gathering them first.
struct RtPiece {
  const void* data;
  std::size_t len;
};
int RtWriteRecordParts(int unit, std::span<const RtPiece> pieces);
// One unformatted record taken in pieces, so that its data can go straight to
// their place: RtBeginRecord reads the leading marker (len: the record's
// length), RtRecordBytes the next n bytes (kRtErrBadRecord past the record's
// end), RtEndRecord skips the rest and checks the trailing marker.
int RtBeginRecord(int unit, std::size_t& len);
int RtRecordBytes(int unit, void* dst, std::size_t n);
int RtEndRecord(int unit);

// List-directed reading of count integers: items separated by blanks, tabs, commas
// or record ends; "n*v" stands for n copies of v, "n*" skips n values; "/" ends
// the list early (the rest keep their values).
int RtReadListInts(int unit, int count, std::vector<int>& values);

// Inquiry. RtInquireUnit fails only for a unit number out of range.
bool RtIsConnected(int unit);
int RtInquireUnit(int unit, bool& connected, std::string& fullName);
int RtInquireFile(std::string_view name, bool& exists, int& unit);
// Why an existing file to be opened is not there: kRtErrUnsettled when a
// killed run's unfinished results name it, kRtErrBusy when another run is
// putting its results in place over it at this moment (the file is between
// its old and new name), each with the last error saying so; 0 when it is
// there after all (put back as the folder was settled); ENOENT otherwise.
int RtWhyMissing(std::string_view name);
// A unit that reads a converted copy is shown to the user by the original's
// name; RtShownName is the unit's full name otherwise ("" when not connected).
void RtShowAs(int unit, std::string_view name);
std::string RtShownName(int unit);
// Bytes of a regular file after the unit's position (an error for other files).
int RtBytesLeft(int unit, std::int64_t& bytes);
// Why a write to the unit's file failed with the system's iostat when the
// disk is full, in the words of the save door: the room the file needs (more
// than it holds and has waiting) and the room free; "" for any other status.
std::string RtUnitWriteWhy(int unit, int iostat);
// Full name of a file name as the run time would open it.
std::string RtFullName(std::string_view name);

// Text of an I/O status value, and the text of the last failure (blank when none).
std::string RtIostatText(int iostat);
const std::string& RtLastErrorText();
void RtSetLastError(int iostat);
// Sets the last failure to a refusal to use a file as asked, why saying so
// (RtLastErrorRefused).
void RtSetRefusal(int iostat, const std::string& why);
// The status value of the last failure RtSetLastError took (0 when none).
int RtLastIostat();
// True when the last failure was a killed run's unfinished commit that could
// not be settled (its text then says what to do by hand).
bool RtLastErrorUnsettled();
// True when the last failure was a refusal to use a file as asked (one the
// run may not replace, another run at work on it): its text says why.
bool RtLastErrorRefused();
// The size and digest (ContentDigest) of what the unit's file holds, with its
// waiting bytes written: taken as the bytes went out where they went out in
// order from the start, else read back.
int RtDigestOfUnit(int unit, std::uint64_t& size, std::uint64_t& digest);
// A unit of an existing regular file opened for reading only digests the
// bytes it reads too, as one that may write its file does (asked before its
// first read): a run that checks what a file holds after reading it need
// not read it again.
void RtDigestReads(int unit);
// Notes the digest of the unit's file (for KnownDigest), as its close does,
// when its bytes were read in order from its start (what is left, up to
// 1 MiB, is read now) and the file is as it was at the open; the unit
// digests no further.
void RtNoteReadDigest(int unit);
// After a commit that failed and could not undo every change: a line for each
// file that is not as it was; "" otherwise.
const std::string& RtCommitNotBack();
// Why the last commit was not made, naming the file, when it is known ("" otherwise).
const std::string& RtCommitWhy();

// The terminal: standard input and output unless redirected (tests).
void RtSetTerminal(std::istream* in, std::ostream* out);
// Sends terminal output to out from now on (nullptr: standard output); the
// stream it went to before.
std::ostream* RtSetTerminalOut(std::ostream* out);
// Reads one terminal line and keeps at most its first keep bytes; the rest of
// the line is dropped. A line that has not ended after kRtTermLineMax bytes is
// given up on (kRtErrEndless) with what was kept, so that an endless input
// neither fills memory nor holds the run.
inline constexpr std::size_t kRtTermLineMax = std::size_t{1} << 20;
int RtTermReadLine(std::string& line, std::size_t keep = kRtTermLineMax);
int RtTermWriteLine(std::string_view line);
// From on, the terminal lines are also kept (RtToldLines): what a failed run
// told its user, said again on standard error at its end.
void RtTellingToo(bool on);
const std::string& RtToldLines();
// Notes a line shown for the terminal (written there, to the log in its
// place, or both). RtTermRepeats: how many terminal reads in a row came after
// the very same lines as one of the few reads before them (a question, or a
// question and its follow-up, asked again and again); RtTermIsInteractive: whether the terminal's input is a terminal.
void RtNoteShown(std::string_view line);
int RtTermRepeats();
// Notes that the answer just read was refused and its question is asked again.
void RtNoteRefused();
bool RtTermIsInteractive();

// Closes every unit. Staged files take their place when commitStaged is true
// and are dropped otherwise; the stop commits them only for a run that ended
// well. The first failure to write what was waiting is the result; committed
// (when given) tells whether the run's outputs, its log and report among
// them, and the deletions it asked for were put in place.
int RtCloseAll(bool commitStaged = true, bool* committed = nullptr);

// True when the unit holds a staged file not yet in its place.
bool RtIsStaged(int unit);
// What this run does with name's file, found by identity (device and inode),
// whatever the spelling or link: read (opened as an existing file, or noted),
// and written (open on a unit for writing too, or to be replaced by a staged
// output still open). Closing every unit forgets all.
bool RtFileIsRead(std::string_view name);
bool RtFileIsWritten(std::string_view name);
// Whether a staged output still open is to take name's place: the same last
// part in the same folder, however the folder is spelt, or the file it now
// holds. A new output of that name would take the first one's place.
bool RtIsOutputName(std::string_view name);
// Notes name's file as read by other means than a unit (a converted copy's original).
void RtNoteRead(std::string_view name);
// name's file stays as it is: a staged output of this run that is to take its
// place is dropped when it would be kept (an input refused because an output
// already open was to replace it).
void RtKeepFile(std::string_view name);
// True when the unit holds a staged output whose name's file the run reads or
// was kept from reading: closed with keep, it vanishes.
bool RtKeepsTarget(int unit);
// The uses noted so far; RtForgetUses drops those noted after the mark (an
// open that was given up).
std::size_t RtUseMark();
void RtForgetUses(std::size_t mark);
// fd holds its file locked exclusively for this run (a converted copy of an
// input): the run's own opens of it take no lock of their own, which would
// clash with it.
void RtHeldByRun(int fd);
// The file on fd is held by the run no longer (a converted copy removed), so
// that its room is free again at once.
void RtHeldNoLonger(int fd);
// From now on staged outputs closed with keep, and existing files closed with
// delete, wait for RtCloseAll, which puts them in place together (rtcommit.h):
// a run killed on the way leaves every file as it was before the run.
void RtCommitTogether(bool on);
bool RtCommitsTogether();
// How many changes wait for RtCloseAll; RtDropWaiting(n) drops the first n of
// them (their new files vanish), as for the results of a run that failed.
std::size_t RtWaitingCount();
void RtDropWaiting(std::size_t n);

}  // namespace kx

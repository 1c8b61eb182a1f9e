// Line-oriented text files with one large buffer each and uniform error texts.
#pragma once

#include "platform/userfile.h"

#include <cstdio>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// Size of the line buffer that every open text file gets.
inline constexpr std::size_t kTxtBufferSize = 60001;

// A sequential text file open for reading or for writing, or closed.
// Reading accepts LF and CR LF line ends (a trailing CR is never part of a
// line) and lines of any length; writing always ends lines with LF.
// A file written goes through the user's-file door: it takes its name only
// when closed without a write error, so the older file stays until then.
// Move-only; the destructor closes a file still open (its errors are lost:
// call TxtClose to learn of them).
class TextFile {
 public:
  enum class Mode { Closed, Input, Output };

  TextFile() = default;
  ~TextFile();
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  Mode mode() const { return mode_; }
  bool IsOpen() const { return mode_ != Mode::Closed; }
  const std::string& name() const { return name_; }

  // True when a file open for reading has no more characters (also true for a
  // file that is not open for reading).
  bool Eof();
  // Reads the next line without its line end. At the end of the file gives an
  // empty line and returns false; a read error also returns false and sets
  // Failed().
  bool ReadLine(std::string& line);
  // Writes text as it is / text followed by a line end. False on a write error.
  bool Write(std::string_view text);
  bool WriteLine(std::string_view text = {});
  // Goes back to the start of a file open for reading.
  bool Rewind();
  // True once a read or write has failed since the file was opened.
  bool Failed() const { return failed_; }
  // What a writer says of a failed write: "Cannot write file <name>" and the
  // reason when the system gave one (": the disk is full").
  std::string WriteFailure() const;

 private:
  friend bool TxtOpen(TextFile&, const std::string&, std::string&);
  friend bool TxtCreate(TextFile&, const std::string&, std::string&);
  friend bool TxtClose(TextFile&, std::string&);
  friend void TxtAbandon(TextFile&);

  struct FileCloser {
    void operator()(std::FILE* f) const;
  };
  struct FreeDeleter {
    void operator()(char* p) const;
  };

  void Release();  // closes without reporting

  // The buffer must outlive the stream that flushes through it.
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  std::unique_ptr<char, FreeDeleter> line_;  // getline's growing line store
  std::size_t lineCap_ = 0;
  Mode mode_ = Mode::Closed;
  bool failed_ = false;
  int failedWhy_ = 0;  // errno of the write that failed
  std::uint64_t given_ = 0;  // bytes given to be written
  std::string name_;
  UserFileWrite save_;  // the written file's staging
};

// Opens an existing file for reading. Empty name: "Blank File Name[TxtOpen]"
// with the file variable untouched; otherwise "Cannot open file <name>: <why>[TxtOpen]".
bool TxtOpen(TextFile& f, const std::string& name, std::string& err);
// Creates or empties a file for writing: "Cannot create file <name>[TxtCreate]".
bool TxtCreate(TextFile& f, const std::string& name, std::string& err);
// Closes and releases the buffer; a closed file is accepted with err untouched.
// "Cannot close file[TxtClose]" when the data could not be flushed, or the
// door's message naming the file when it could not take its place; a file
// written with a write error never does.
bool TxtClose(TextFile& f, std::string& err);
// Closes a file open for writing without putting it in place: the older file stays.
void TxtAbandon(TextFile& f);
// Copies every line of the file srcName to the end of dest (open for writing).
bool TxtAppend(TextFile& dest, const std::string& srcName, std::string& err);
// True with err = "Unexpected end of file" when f is at its end; otherwise
// false with err untouched. A file not open for reading counts as at its end.
bool TxtCheckEof(TextFile& f, std::string& err);

// An error text as a user reads it, for a failure the user can meet and mend
// (a file that cannot be made, read or replaced): the bracketed names of the
// routines it passed through taken out, so that the file and the reason are
// what it says. A program error keeps its trace.
std::string WithoutRoutineTrace(const std::string& err);

}  // namespace kx

// What the editor knows of the file one page shows: its name and parts, its
// kind, its age on the disk, the translator's information about it and its
// bookmarks. The page's text stays in the window; what needs it is handed its
// bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/vldinfo.h"
#include "foundations/msgsink.h"

namespace kx {

// File kinds by extension.
enum TFileKind : int32_t {
  fkModel = 0, fkSti = 1, fkInf = 2, fkLog = 3, fkClo = 4, fkCmf = 5, fkHtml = 6, fkFortran = 7,
  fkOther = 8
};
int32_t FileKindOf(const std::string& upperExt);

// ".EXT" of a name, upper case ("" without one); the file part without its
// extension; the file part.
std::string UpperExtOf(const std::string& name);
std::string BaseNameOf(const std::string& name);

// Answers of the questions the editor asks.
enum class TAnswer { Yes, No, Cancel, Ok };
enum class TAskButtons { YesNo, YesNoCancel, OkCancel };
using TAskHook = std::function<TAnswer(MsgKind, const std::string& text, TAskButtons, int helpContext)>;
// A message in the status area: code 0 red, 1 green, 2 red and a beep.
using TStatusHook = std::function<void(const std::string& text, int code)>;

inline constexpr int kNumBookmarks = 20;

struct TEditorFile {
  TEditorFile() = default;
  TEditorFile(const TEditorFile&) = delete;
  TEditorFile& operator=(const TEditorFile&) = delete;
  virtual ~TEditorFile();

  std::string FileName, Dir, BaseName, Ext, StiName;
  int32_t Kind = fkOther;
  double FileAge = -1;
  // The page's text differs from what was read or last saved.
  bool Modified = false;
  bool InfoAvailable = false;
  TVldInfoRec Info;
  std::array<std::string, kNumBookmarks + 1> BookmarkText;  // [1..20], most recent first
  std::array<int32_t, kNumBookmarks + 1> BookmarkLine{};    // 0 = empty slot

  // Takes name with its folder, base name and extension; the kind stays.
  void SetName(const std::string& name);
  // The file of the same base name with ext beside it, in whatever letter
  // case it is there; named as asked when there is none.
  std::string CompanionName(const std::string& ext) const;
  // Line (1-based) with its text at the top; an earlier mark of that line
  // moves up, the oldest drops out. A blank line is not marked: false.
  bool AddBookmark(int32_t line, const std::string& text);
  // "line<TAB>text", most recent first; the line the go-to box proposes.
  std::vector<std::string> BookmarkItems() const;
  std::string BookmarkProposal() const;
};

// A page's file as it is read from the disk: its bytes, whether its lines end
// in CR LF, whether it may be written. A missing file is a new, empty page.
struct TPageLoad {
  bool Exists = false;
  bool Read = false;  // false: the file could not be read, the page stays empty
  std::string Bytes;
  bool CrLf = false;
  bool ReadOnly = false;
};
// Names file after name (kind too), and reads it.
TPageLoad LoadPageFile(TEditorFile& file, const std::string& name);

}  // namespace kx

/*
 * Names and reads a page's file and keeps its bookmarks. LoadPageFile has SetName split the path,
 * picks the kind from the resulting extension and then reads the bytes. CompanionName builds on
 * the same parts, so it needs SetName to have run first.
 */
#include "editor/edfile.h"

#include "foundations/vyutil.h"
#include "hardata/tbfilter.h"
#include "platform/pathcase.h"
#include "platform/pathjoin.h"
#include "platform/readfile.h"
#include "platform/textutil.h"

namespace kx {

int32_t FileKindOf(const std::string& ext) {
  if (ext == ".VLD") return fkModel;
  if (ext == ".STI") return fkSti;
  if (ext == ".INF") return fkInf;
  if (ext == ".LOG") return fkLog;
  if (ext == ".CLO") return fkClo;
  if (ext == ".CMF") return fkCmf;
  if (ext == ".HTM" || ext == ".HTML") return fkHtml;
  if (ext == ".FOR" || ext == ".F90") return fkFortran;
  return fkOther;
}

std::string UpperExtOf(const std::string& name) {
  const auto slash = name.find_last_of('/');
  const auto dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder: "/a.b/readme" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return UpperAscii(name.substr(dot));
}

std::string BaseNameOf(const std::string& name) {
  const std::string f = ExtractFileName(name);
  const auto dot = f.find_last_of('.');
  return dot == std::string::npos ? f : f.substr(0, dot);
}

TEditorFile::~TEditorFile() { FreeVldInfoRec(Info); }

void TEditorFile::SetName(const std::string& name) {
  FileName = name;
  Dir = ExtractFolder(name);
  BaseName = BaseNameOf(name);
  Ext = UpperExtOf(name);
}

std::string TEditorFile::CompanionName(const std::string& ext) const {
  const std::string want = BaseName + ext;
  const std::string found = FindNameNoCase(Dir, want);
  return found.empty() ? JoinPath(Dir, want) : found;
}

bool TEditorFile::AddBookmark(int32_t line, const std::string& text) {
  if (text.empty()) return false;
  std::size_t slot = kNumBookmarks;
  for (std::size_t i = 1; i <= kNumBookmarks; ++i)
    if (BookmarkLine[i] == line) {
      slot = i;
      break;
    }
  // For a line not yet marked slot stays at 20, so the oldest entry is overwritten. With marks on
  // 5, 9 and 12, marking 12 again starts at slot 3 and gives 12, 5, 9.
  for (std::size_t i = slot; i > 1; --i) {
    BookmarkLine[i] = BookmarkLine[i - 1];
    BookmarkText[i] = BookmarkText[i - 1];
  }
  BookmarkLine[1] = line;
  BookmarkText[1] = text;
  return true;
}

std::vector<std::string> TEditorFile::BookmarkItems() const {
  std::vector<std::string> items;
  for (std::size_t i = 1; i <= kNumBookmarks; ++i)
    if (BookmarkLine[i] > 0) items.push_back(std::to_string(BookmarkLine[i]) + "\t" + BookmarkText[i]);
  return items;
}

std::string TEditorFile::BookmarkProposal() const {
  return BookmarkLine[1] > 0 ? std::to_string(BookmarkLine[1]) : "1";
}

TPageLoad LoadPageFile(TEditorFile& file, const std::string& name) {
  file.SetName(name);
  // Ext keeps its dot, so a name ending in a bare dot has size 1 and is passed over.
  if (file.Ext.size() > 1) NoteExtUse(file.Ext.substr(1), 5);
  file.Kind = FileKindOf(file.Ext);
  TPageLoad load;
  load.Exists = SafeFileExists(name);
  if (load.Exists) {
    load.Read = ReadWholeFile(name, load.Bytes);
    // A failed read may have left part of the file in Bytes; the page must stay empty.
    if (!load.Read) load.Bytes.clear();
    const auto lf = load.Bytes.find('\n');
    // The first line end alone decides for the whole file.
    load.CrLf = lf != std::string::npos && lf > 0 && load.Bytes[lf - 1] == '\r';
    file.FileAge = GetFileDateTime(name);
  }
  // A file there opens read-only until the user switches it to editing.
  load.ReadOnly = load.Exists || FileIsReadOnly(name);
  return load;
}

}  // namespace kx

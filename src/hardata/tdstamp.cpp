/*
 * Looks up a stamp in one of two ways, by reading a header record or by scanning a text for a line
 * equal to the key. Both start from "?" and not found, and a stamp that is found loses its
 * trailing blanks at the end. The return value tells whether the file could be read, not whether
 * it had a stamp.
 */
#include "hardata/tdstamp.h"

#include "foundations/txtfile.h"
#include "hardata/harfile.h"
#include "platform/textutil.h"

namespace kx {

namespace {

constexpr std::size_t kStampLen = 40;


}  // namespace

bool GetTimeDateStamp(const std::string& kind, const std::string& fileName,
                      const std::string& key, std::string& err, std::string& stamp,
                      bool& found) {
  err.clear();
  found = false;
  stamp = "?";
  if (kind == "header" || kind == "binary") {
    PHeadRec h;
    if (!ReadHeaderFromHarFile(fileName, key, kind == "binary", h, err)) {
      err += "[GetTimeDateStamp]";
      return false;
    }
    // Only a "1C" header with a single string of exactly 40 characters counts as a stamp; other
    // shapes leave "?" without an error.
    if (h && h->Type == "1C" && h->NStrings == 1 &&
        h->StringLength == static_cast<std::int32_t>(kStampLen) && h->StringRec.High() >= 1) {
      stamp = h->StringRec[1];
      found = true;
    }
  } else if (kind == "text") {
    TextFile f;
    if (!TxtOpen(f, fileName, err)) {
      err += "[GetTimeDateStamp]";
      return false;
    }
    std::string line;
    while (!f.Eof()) {
      if (!f.ReadLine(line)) break;
      if (line != key) continue;
      found = true;
      // A key on the last line counts as found, with an empty stamp.
      if (f.Eof() || !f.ReadLine(line)) line.clear();
      stamp = line.substr(0, kStampLen);
      break;
    }
    // A failed read also ends the loop, so it is told apart from a plain end of file here. The
    // close error goes to a separate string to keep this message.
    if (f.Failed()) {
      std::string ignored;
      TxtClose(f, ignored);
      err = "Cannot read file " + fileName + "[GetTimeDateStamp]";
      stamp = "?";
      found = false;
      return false;
    }
    if (!TxtClose(f, err)) {
      err += "[GetTimeDateStamp]";
      return false;
    }
  } else {
    err = "Unexpected file type";
    return false;
  }
  if (found) stamp = TrimRight(stamp);
  return true;
}

}  // namespace kx

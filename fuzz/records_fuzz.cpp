// Record files: the windowed record reader and the console run time's
// unformatted records, in both layouts.
#include "fuzz/fuzzkit.h"
#include "fuzz/harseeds.h"

#include "foundations/lheyfile.h"
#include "subs/runtime.h"

namespace kx::fuzz {

// Each block opens the file afresh, so every way of reading starts at the first record whatever
// the block before it met. Refusals are ordinary results here: nothing is compared, the readers
// only have to come back.
void FuzzRecords(const std::uint8_t* data, std::size_t size) {
  const std::string path = ScratchPath("records.bin");
  WriteFile(path, data, size);
  std::string err;
  double when = 0;
  GetLaheyFileKind(path, when, err);
  IsLaheyFile(path, err);
  bool nf = false;
  {
    LaheyRecordFile f;
    if (OpenLaheyFile(f, path, nf, err)) {
      // The guard ends the loop even when a damaged file neither reaches its end nor gives an
      // error.
      for (int guard = 0; guard < 100000 && !f.Eof(); ++guard) {
        std::span<const unsigned char> rec;
        if (!GetLaheyRec(f, rec, nf, err)) break;
      }
    }
  }
  {
    LaheyRecordFile f;
    if (OpenLaheyFile(f, path, nf, err)) {
      for (int guard = 0; guard < 100000; ++guard) {
        std::string name;
        bool found = false;
        if (!GetHead(f, name, found, nf, err) || !found) break;
        std::span<const unsigned char> head, elems;
        std::int32_t count = 0;
        if (!GetRecBuf(f, head, 4, elems, count, 4, nf, err)) break;
      }
    }
  }
  {
    LaheyRecordFile f;
    if (OpenLaheyFile(f, path, nf, err)) {
      std::vector<unsigned char> buf;
      std::array<unsigned char, 64> small{};
      // Even turns read into the fixed 64-byte array and odd ones into the vector, so one open
      // file serves both kinds of destination in alternation.
      for (int guard = 0; guard < 100000 && !f.Eof(); ++guard) {
        std::int32_t len = 0;
        if (!(guard % 2 ? GetLaheyRec(f, buf, len, nf, err) : GetLaheyRec(f, small, len, nf, err)))
          break;
      }
    }
  }
  // The console run time reads the same files record by record, backing up as
  // its header search does.
  RtCloseAll();
  if (RtOpen(90, path, RtStatus::Old, false, false) == 0) {
    std::vector<unsigned char> rec;
    int n = 0;
    for (int guard = 0; guard < 100000; ++guard) {
      if (RtReadRecord(90, rec) != 0) break;
      ++n;
      // After records 3, 6, 9 and so on the unit steps back and reads the same record again. The
      // second read is not counted in n, so the loop still moves forward.
      if (n % 3 == 0 && (RtBackspace(90) != 0 || RtReadRecord(90, rec) != 0)) break;
    }
    RtClose(90, false);
  }
}

void SeedRecords(const std::string& dir) { WriteHarSeeds(dir); }

}  // namespace kx::fuzz

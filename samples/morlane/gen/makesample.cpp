// Stages Morlane's sample program folder: copies the sample's text files,
// writes each version's header-array files with the suite's own writer, puts
// the programs beside them and dates everything alike, so that no derived
// file counts as out of date.
//   makesample SOURCE TARGET PROGRAM...
KX_DOOR_FUNCTION("the build's generator of the sample program folder")
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <jpeglib.h>

#include "foundations/lheyfile.h"
#include "hardata/harfile.h"
#include "hardata/mystrucs.h"
#include "hardata/newdim.h"

namespace fs = std::filesystem;

namespace {

// Writes the texts as one character header. Every text shares a single width, that of the longest:
// "eu", "usa" and "row" give 3.
bool Write1C(kx::LaheyRecordFile& f, const std::string& name, const std::string& longName,
             const std::vector<std::string>& texts, std::string& err) {
  kx::TPStrVec v;
  if (!kx::AllocPStrVec(v, static_cast<std::int64_t>(texts.size()), err)) return false;
  // Starting at 1 keeps the width from being zero when all texts are empty.
  std::int32_t len = 1;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The string vector counts from 1, so text i goes to place i + 1.
    v[i + 1] = texts[i];
    len = std::max(len, static_cast<std::int32_t>(texts[i].size()));
  }
  kx::PHeadRec h;
  if (!kx::Create1C(h, name, longName, v, static_cast<std::int32_t>(texts.size()), len, err))
    return false;
  return kx::WriteHead(f, h.get(), false, err);
}

// A header of one real value.
bool WriteReal(kx::LaheyRecordFile& f, const std::string& name, const std::string& longName,
               float value, std::string& err) {
  // The shape must be set before the storage is allocated, and the value goes in after that. The
  // record is completed last, once its data is in place.
  kx::PHeadRec h = kx::NewHeadRec();
  h->Name = name;
  h->LongName = longName;
  h->Type = "RE";
  h->Storage = "FULL";
  h->Dims = kx::HeaderDims7({1});
  h->NDim = 1;
  if (!kx::TurnRLtoRE(h.get(), err) || !kx::AllocBlankData(h.get(), err)) return false;
  h->HeadMat.Flat()[0] = value;
  return kx::CompleteHeaderRecord(h.get(), err) && kx::WriteHead(f, h.get(), false, err);
}

// Describes one header for WriteHar, which picks the kind by texts: filled means a character
// header, empty means a real header holding value.
struct Header {
  std::string name, longName;
  std::vector<std::string> texts;
  float value = 0;  // a real header of this one value when texts is empty
};

// Writes the headers in list order. After the first failure the remaining ones are skipped,
// because ok short-circuits each call.
bool WriteHar(const fs::path& path, const std::vector<Header>& heads) {
  std::string err;
  kx::LaheyRecordFile f;
  bool ok = kx::CreateLaheyFile(f, path.string(), false, err);
  for (const Header& h : heads)
    ok = ok && (h.texts.empty() ? WriteReal(f, h.name, h.longName, h.value, err)
                                : Write1C(f, h.name, h.longName, h.texts, err));
  // Close stands first in the condition so that the file is closed even when a write has failed,
  // and a failing close also makes the result false.
  ok = f.Close(err) && ok;
  if (!ok) std::fprintf(stderr, "makesample: %s: %s\n", path.c_str(), err.c_str());
  return ok;
}

// The parameter file the experiments use when they name none: a description
// and the parameters that the model's information file (ULVO.min) reads
// whole from ULVOPARM, so that a sensitivity analysis can vary them.
bool WriteParameters(const fs::path& path) {
  std::string err, name;
  kx::PHarData p;
  // Unlike WriteHar, this builds the whole file in memory, adds the headers one by one and writes
  // it in a single call at the end.
  bool ok = kx::NewHarFile(p, "makesample", "now", false, false, err);
  kx::TPStrVec desc;
  kx::PHeadRec h;
  ok = ok && kx::AllocPStrVec(desc, 1, err);
  if (ok) desc[1] = "Sample parameters made by the suite";
  // 35 is the exact length of the description text above and must follow it if the wording
  // changes.
  ok = ok && kx::Create1C(h, "PDES", "Description", desc, 1, 35, err) &&
       kx::AddHeaderNil(p.get(), h, err);
  const std::vector<std::pair<std::string, std::vector<float>>> params = {
      {"ELAS", {2.0f, 4.0f}}, {"ELAD", {1.0f, 3.0f}}, {"SIGM", {1.5f}}};
  // Matched to params by position, so both lists need the same order and length.
  const std::vector<std::string> longNames = {"Substitution elasticity", "Dependent elasticity",
                                              "Scale parameter"};
  for (std::size_t i = 0; ok && i < params.size(); ++i) {
    const auto& [head, values] = params[i];
    kx::PHeadRec r = kx::NewHeadRec();
    r->Name = head;
    r->LongName = longNames[i];
    r->Type = "RE";
    r->Storage = "FULL";
    // One dimension, as long as the value list: 2 for ELAS and ELAD, 1 for SIGM.
    r->Dims = kx::HeaderDims7({static_cast<std::int32_t>(values.size())});
    r->NDim = 1;
    ok = kx::TurnRLtoRE(r.get(), err) && kx::AllocBlankData(r.get(), err);
    // Copied only after allocation succeeded, since the matrix has no room for the values before
    // that.
    if (ok) std::copy(values.begin(), values.end(), r->HeadMat.Flat().begin());
    ok = ok && kx::CompleteHeaderRecord(r.get(), err) && kx::AddHeaderNil(p.get(), r, err);
  }
  ok = ok && kx::WriteHarFile(path.string(), "makesample", "now", p.get(), name, err);
  if (!ok) std::fprintf(stderr, "makesample: %s: %s\n", path.c_str(), err.c_str());
  return ok;
}

// Writes the three data files of one version. The same region list goes into the sets file and the
// base data, so the two agree on names and order. The first file that fails stops the rest.
bool WriteVersion(const fs::path& folder, const std::vector<std::string>& regions) {
  const std::vector<std::string> coms = {"food", "mfg"};
  std::vector<Header> sets, base;
  sets.push_back(Header{"H1", "Regions", regions});
  sets.push_back(Header{"H2", "Commodities", coms});
  base.push_back(Header{"DREG", "Regions of the base data", regions});
  base.push_back(Header{"DCOM", "Commodities of the base data", coms});
  base.push_back(Header{"DESC", "Description", {"Sample base data made by the suite"}});
  // Both files are of the current data vintage: a first solve has nothing
  // to convert, and the shipped derived files stay as new as the data.
  for (auto* heads : {&sets, &base}) heads->push_back(Header{"DVER", "Data vintage", {}, 5});
  return WriteHar(folder / "sets.har", sets) && WriteHar(folder / "basedata.har", base) &&
         WriteParameters(folder / "Default.prm");
}

// The title picture: a sky-to-sea gradient, written with libjpeg.
bool WriteTitlePicture(const fs::path& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  jpeg_compress_struct info{};
  jpeg_error_mgr jerr{};
  // The error manager has to be in place before the compressor is created, because creation
  // already reports through it. The standard one ends the program on a fatal error.
  info.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, out);
  const int w = 640, h = 400;
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality then adjusts
  // the tables the defaults made.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(static_cast<std::size_t>(w) * 3);
  // jpeg_write_scanlines advances next_scanline, which is what ends this loop after 400 rows.
  while (info.next_scanline < info.image_height) {
    const int y = static_cast<int>(info.next_scanline);
    for (int x = 0; x < w; ++x) {
      // The colours stay within a byte at this size: red runs from 20 to 59 across, green from 60
      // to 159 and blue from 200 down to 101 from top to bottom. A much larger picture would wrap
      // round.
      row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(20 + x / 16);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(60 + y / 4);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(200 - y / 4);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  // Finishing writes the end of the picture through out, so it must come before fclose. The result
  // of fclose then tells whether the last buffered bytes were written.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return std::fclose(out) == 0;
}

}  // namespace

// The order matters: the sample's own files are copied first, then the programs, then the
// generated files are written, and the dates are set once all of these exist. Returns 2 for wrong
// usage and 1 when a copy or a generated file fails.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: makesample SOURCE TARGET [PROGRAM...]\n");
    return 2;
  }
  const fs::path source = argv[1], target = argv[2];
  std::error_code ec;
  fs::create_directories(target, ec);
  for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), source);
    // Compares the first part of the relative path, so this leaves out the top-level gen folder
    // and CMakeLists.txt; the same names deeper down are still copied.
    if (*rel.begin() == "gen" || *rel.begin() == "CMakeLists.txt") {
      // Without this the walk would go on into the skipped folder and visit its contents.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      // The walk reaches a folder before what is in it, so the target folder is there when its
      // files are copied.
      fs::create_directories(target / rel, ec);
    } else {
      fs::copy_file(it->path(), target / rel, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        std::fprintf(stderr, "makesample: cannot copy %s\n", it->path().c_str());
        return 1;
      }
    }
  }
  for (int i = 3; i < argc; ++i) {
    const fs::path prog = argv[i];
    // Programs land directly in the target under their bare file names, so two with the same name
    // would overwrite each other.
    fs::copy_file(prog, target / prog.filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "makesample: cannot copy %s\n", prog.c_str());
      return 1;
    }
  }
  // Runs after the copying, so a generated picture replaces one copied from the source.
  if (!WriteVersion(target / "BASIC", {"eu", "usa", "row"}) ||
      !WriteVersion(target / "TRADE", {"eu", "usa", "asia", "ROW"}) ||
      !WriteTitlePicture(target / "Morlane.jpg"))
    return 1;
  // One time for everything; the solution information a little later, as a
  // solve would leave it.
  const auto now = fs::file_time_type::clock::now();
  // Nothing may write to these files after this walk, or they would get a newer date than the
  // rest.
  for (fs::recursive_directory_iterator it(target, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    // Two seconds puts version.sli clearly after the files it is compared with, even where file
    // times are kept in whole seconds.
    const bool sli = it->path().filename() == "version.sli";
    fs::last_write_time(it->path(), sli ? now + std::chrono::seconds(2) : now, ec);
  }
  fs::create_directories(target / "work", ec);
  return 0;
}
KX_DOOR_END

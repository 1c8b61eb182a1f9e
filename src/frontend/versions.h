// Model versions: the subfolders of the program folder that hold version.txt;
// listing them, choosing the first, loading one, and the small file tests the
// rest of the front end uses on version files.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace kx {

struct TMainState;

inline constexpr int kVersionNameHelp = 967894;
inline constexpr int kSliHelp = 333960;

// The ten tax-rate shock files, in the order of the tax-instrument table.
inline constexpr std::array<const char*, 10> kTaxShockFiles = {
    "to.shk", "txs.shk", "tms.shk", "tf.shk", "tgm.shk",
    "tgd.shk", "tfm.shk", "tfd.shk", "tpm.shk", "tpd.shk"};

// Subfolder names (no dot-folders), sorted ignoring case.
void ListSubfolders(const std::string& folder, std::vector<std::string>& list);
// Appends the lower-cased names of the plain files matching mask ("*.vld").
void ListFilesLower(std::vector<std::string>& list, const std::string& folder,
                    const std::string& mask);
bool GetFirstVersion(TMainState& s, std::string& name, std::string& errorText);
void WarnBadVersionNames(TMainState& s);
bool LoadVersion(TMainState& s, const std::string& name, bool newVersion);
bool CheckVersionHarFile(const std::string& path, std::filesystem::file_time_type& date,
                         std::string& errorText);
bool FileMissing(const std::string& path);
bool FileExistsOrSay(const std::string& path);
void DeleteStaleVersionFiles(TMainState& s, const std::string& folder);
// True when the SLI file is older than a file it is made from (or as old, with
// sameAgeIsOld) and that file no longer holds the bytes the SLI file was made
// from: a build or a copy that only dates a program anew leaves it current.
bool SliOlderThan(const std::string& sli, const std::string& source, bool sameAgeIsOld);
// Notes what the version's SLI file, as it is now, was made from.
void NoteSliSources(const TMainState& s, const std::string& folder);
bool CheckShockFiles(const std::string& folder, std::string& message);
bool ReadCaptions(const std::string& file, std::array<std::string, 4>& lines,
                  std::string& errorText);
// The text of devurozu.cls for a region list and the 1-based slack position.
std::string DevurozuClosureText(const std::vector<std::string>& clpLines,
                                const std::vector<std::string>& regions, int slack);

}  // namespace kx

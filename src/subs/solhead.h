// The solution-file header list shared by the console readers and writers: header
// names and long names, the names of numbered result headers and per-set element
// groups, derived positions (PSHK, ELAD), and the small status helpers of the layer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Record prefix of data records; the only one this library reads and writes.
inline constexpr std::string_view kSolPrefix = "    ";

// Long names of the descriptive headers as the console writers write them.
inline constexpr std::string_view kLnSTNM = "STNAM(NUMST) - names of the sets";
inline constexpr std::string_view kLnSSZ = "SSZ(NUMST) - sizes of the sets";
inline constexpr std::string_view kLnSTLB = "STLB(NUMST) - labelling information for the sets";
inline constexpr std::string_view kLnELST =
    "STELST(NUMST) - whether sets have known elements (k means known)";
inline constexpr std::string_view kLnSTEL = "STEL array";
inline constexpr std::string_view kLnELAD = "ELAD array";
inline constexpr std::string_view kLnSTTP =
    "STTP(NUMST) - set types (n=nonintertemporal, i=intertemporal)";
inline constexpr std::string_view kLnSSLS = "SSLTSN(NUMSS) - Subsets. Small set numbers";
inline constexpr std::string_view kLnSSBS = "SSBGSN(NUMSS) - Subsets. Big set numbers";
inline constexpr std::string_view kLnSSIO =
    "SSIOS(NUMSS) - Subsets. Offsets when sets are intertemporal";
inline constexpr std::string_view kLnSSMS =
    "SSMPST(NUMSS) - Start position in SSMP of subset mappings";
inline constexpr std::string_view kLnSSMP =
    "SSMP(NSSMP) - Values of subset mappings - starts at header SSMS";
inline constexpr std::string_view kLnVNCP = "Number of components of variables at header VARS";
inline constexpr std::string_view kLnPSHK =
    "Start pos of shocks for vars [header VARS] in shocks [header SHOC]";
inline constexpr std::string_view kLnSHOC = "Shock values";
inline constexpr std::string_view kLnCINA =
    "Cumulative answer (b=cum+subtotals, y=cum only) and Indiv col answer";
inline constexpr std::string_view kLnCUMS =
    "Cumulative solution (cum-retained endogenous components only)";

// Suffix field of VARS, VCNA, VCAR and VCLB for WhichVar "c", "b" or "?"; false
// for any other code.
bool SolVarSuffix(char whichVar, std::string& suffix32);

// Name of a numbered result header: the group number in three digits followed by
// the letter ("001S"); false when the number lies outside 1 to 999.
bool SolNumberedHeader(int group, char letter, std::string& name);
// Name of the per-set element group of a "4b" file ("E007"); false above 999.
bool SolElementGroup(int set, std::string& name);
// Name of an individual-column header: the number and "I" ("012I").
bool SolIndivHeader(int group, std::string& name);

// PSHK from the SHCK pointers: the first position of each variable's shocks in
// SHOC, 0 for a variable without shocks. total receives the number of shocks.
void SolShockPositions(std::span<const std::int32_t> shck, std::vector<std::int32_t>& pshk,
                       std::int64_t& total);

// ELAD derived from ELST and the sizes: known sets take running positions, the
// others 0. Returns "" or the refusal status ("E-Expect STSZ at least zero",
// "E-Unexpected STELST:" and the letter).
std::string SolDeriveElad(std::span<const std::int32_t> sizes,
                          const std::vector<std::string>& stelst, std::vector<std::int32_t>& elad);

// Refuses a file whose XXNB asks for a record prefix other than four blanks.
void SolCheckPrefix(std::string_view name, int unit, std::string& st);

// Reports a failed read of one of the layer's own records: an end of file
// through ZKEOFE, anything else (a short record included) through ZKRERR.
void SolReadFail(int unit, int iostat, std::string& st);

}  // namespace kx

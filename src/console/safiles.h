// The small text files of a systematic sensitivity analysis: calculation number,
// weights, formatted solution, moments, means and standard deviation files, with
// their shock sections.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// A shock list: entries 0..s-1 are the shocks; with a terminator read, entry s
// holds it (the moments layout ends a list with the zero triplet).
struct SaShocks {
  bool present = false;  // the file has a shock section (first value -1)
  int s = 0;
  std::vector<int> var, comp;
  std::vector<double> val;
};

// I/O results: 0, kRtEof or a positive status of the run time.
// One read statement of one integer.
int SaReadInt(int unit, int& v);
// One read statement of a shock triplet (variable, component, value).
int SaReadTriplet(int unit, int& var, int& comp, double& val);
// Counting pass: triplets until one whose variable number is 0 or less.
int SaCountShocks(int unit, int& s);
// Reads n triplets into entries from..from+n-1 of sh (grown as needed).
int SaReadTriplets(int unit, int from, int n, SaShocks& sh);
bool SaIsZeroTriplet(const SaShocks& sh, int i);
// Entries 0..s-1 ascend strictly by (variable, component).
bool SaAscending(const SaShocks& sh);

// The n values of a formatted solution file: fields of 16 characters, five a
// line; a field without a decimal point has nine implied decimals, a blank
// field is 0.
int SaReadFixedValues(int unit, long long n, std::vector<double>& v);
// One field's value (false when it is not a number).
bool SaFixedField(std::string_view field, double& v);

// Whether the unit's file is laid out as moments are, as far as its first
// two lines tell: -1, then a whole shock triplet where the Values layout has
// the number of shocks. The unit is rewound (false also when it cannot be).
bool SaMomentsLayout(int unit);

// Writers. Moments layout: [-1, shocks, zero triplet], n, values. Values layout:
// [-1, s, shocks], n, values. Return 0 or the first failing write's status.
int SaWriteMoments(int unit, const SaShocks& sh, const std::vector<double>& values);
int SaWriteValues(int unit, const SaShocks& sh, const std::vector<double>& values);

// What the moments files hold, kept beside the first one ("<name>.counted",
// a visible file, so that copying the folder's files takes it along;
// committed with them): the last calculation that they count and the number
// of calculations of the analysis ("calculation N of M": complete when N is
// M; an older record may lack "of M") or, once Mursen has turned them into
// means, "means"; and for each file it covers, a digest and the size of the
// content it then had. Mursen's record covers the means file, then, after
// the line "calculation N of M", the moments it made them from (its own
// record goes in place before the means, so that a run killed between the
// two leaves a record that speaks for the files at every instant). A record
// speaks for the files only while they hold that content.
std::string SaRecordName(const std::string& firstMoments);
// The content of a file as a record has it, or "" when it cannot be read.
std::string SaSumOfFile(const std::string& name);

// What the record says of files that an earlier run made, as they are now.
enum class SaRecordSays {
  Counted,    // moments that count calculations 1 to calculation
  MeansToBe,  // the moments Mursen's record says its means are made of (the means not yet in place)
  Means,      // the first file holds the means Mursen made
  Missing,    // no record beside the first file
  Changed,    // a record that does not speak for the files as they are (or cannot be read)
  Busy,       // missing or changed while another run puts its results in place in the folder
};
struct SaRecordCheck {
  SaRecordSays says = SaRecordSays::Missing;
  int calculation = 0;            // Counted, MeansToBe
  int calculations = 0;           // and the number of calculations, when the record says it (else 0)
  std::string record;             // the record's full name
  std::vector<std::string> sums;  // Counted, MeansToBe: the sums of the files, as the record has them
  bool bytesLater = false;        // Counted, MeansToBe by the files' sizes: their bytes are yet to be seen
};
// The one check of the record before a run goes on from files an earlier run
// made (Tolva's moments, Mursen's moments and means, Varnix's values):
// files[0] is the first moments (or means) file. exact: the record covers
// exactly files, in order (Tolva); else it may cover further files after
// them (Mursen's moments, Varnix's values). Files the run reads whole anyway
// need not be read twice: with bytesLater, files of the sizes the record has
// are Counted (or MeansToBe) for now, and SaRecordBytesHold, once the run
// has read them digesting (RtDigestReads, RtNoteReadDigest), says whether
// their bytes are those too (else the check becomes Changed, or Busy).
// Every other answer has seen the bytes it needs.
SaRecordCheck SaCheckRecord(const std::vector<std::string>& files, bool exact, bool bytesLater = false);
bool SaRecordBytesHold(SaRecordCheck& check, const std::vector<std::string>& files);
// The sum of what the unit's file holds, as the record has it; 0 or the
// failing read's status.
int SaSumOfUnit(int unit, std::string& sum);
// The text of a record; Mursen's names the moments the means come from.
std::string SaRecordText(std::string_view state, const std::vector<std::string>& sums);
// "calculation N of M" (M left out when 0).
std::string SaCountedState(int calculation, int calculations);
std::string SaMeansRecordText(const std::string& meansSum, int calculation, int calculations,
                              const std::vector<std::string>& from);
// Writes a record's text for files on unit, staged so that it goes with
// them; record receives its full name (for a message should it fail).
int SaWriteRecord(int unit, const std::string& firstMoments, const std::string& text, std::string& record);

}  // namespace kx

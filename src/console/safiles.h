// The small text files of a systematic sensitivity analysis: calculation number,
// weights, formatted solution, moments, means and standard deviation files, with
// their shock sections.
#pragma once

#include <string>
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

// Writers. Moments layout: [-1, shocks, zero triplet], n, values. Values layout:
// [-1, s, shocks], n, values. Return 0 or the first failing write's status.
int SaWriteMoments(int unit, const SaShocks& sh, const std::vector<double>& values);
int SaWriteValues(int unit, const SaShocks& sh, const std::vector<double>& values);

}  // namespace kx

// The list-command dialogue of the variable choice ("a <list>", "s <list>", m, w,
// c, f, q, ?), variable lists with argument lists, and the component numbers
// that an argument list of sets and elements denotes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "subs/chss.h"
#include "subs/clas.h"

namespace kx {

// The command loop. quit 1 when the user gave up; the choice then holds what
// the flags say in either case.
void CHSSL(ZkChoiceVars& v, const ZkSelection& cls, std::string& clsflg, std::string_view clsdsc,
           std::string_view actwrd, int& quit, int& nchtot, ZkSelection& ch, std::string& chflg,
           std::string& st);
// Help on the commands named by the words of line from column pos on.
void CHHLP(std::string_view line, int pos, std::string_view clsdsc, std::string_view actwrd,
           std::string& st);
// The choice so far, on unit (0: terminal and log).
void CHWCH(int unit, const ZkChoiceVars& v, std::span<const std::int32_t> chptr,
           const std::string& chflg, std::string_view actwrd, int width, std::string& st);

// What the choice routines below share of one dialogue.
struct ZkChoiceRun {
  ZkChoiceVars* v = nullptr;
  std::span<const std::int32_t> voffs;
  std::string_view clsdsc, actwrd;
  const ZkSelection* cls = nullptr;
  std::string* clsflg = nullptr;
  std::string* chflg = nullptr;
  std::span<std::int32_t> chptr;
  std::span<std::int32_t> list;  // component work list of capacity mmaxli
};

// Chooses every class variable whose declared argument sets are exactly sets
// (none: the macro variables); nchosen counts them.
void CHSVS(ZkChoiceRun& r, std::span<const std::int32_t> sets, int& nchosen, std::string& st);
// The word list of a command "a" or "s" from column lstart of line.
void CHASL(ZkChoiceRun& r, std::string_view line, int lstart, char which, int mmarg,
           std::string& st);

// Component numbers of variable vname denoted by an argument list (sets, subsets
// through chains of subset relations, or elements), appended to list after
// offset. cmpok 0 when the list was refused (reported; in batch mode an error).
void CLCMPA(std::string_view vname, const ZkArgList& a, const ZkSolArgs& s,
            const std::vector<std::string>& varnam, std::span<std::int32_t> list,
            std::string_view parnam, int offset, int& nfound, int& cmpok, int& sorted,
            std::string& st);

// Component number from element positions, first argument fastest.
int ZKPARG(char fastin, int maxdim, int narg, std::span<const std::int32_t> sizes,
           std::span<const std::int32_t> posns, std::string& st);
// Whether set is target or a subset of it through a chain of relations; the
// chain goes to stack after stkoff.
void TBSMIS(int set, int target, bool skip, const ZkSolArgs& s, int& issub, int& level,
            std::span<std::int32_t> stack, std::string_view stkname, int stkoff,
            std::string& st);

}  // namespace kx

// The choice of solutions and of the variables and components of each retained
// class: the kind menu (totals or individual columns), the class menu and its
// few, some and which dialogues.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "subs/compsel.h"

namespace kx {

// Sets, elements, variable arguments and subset relations of a solution file;
// every array is indexed from 0 for the number 1.
struct ZkSolArgs {
  bool argInf = false;  // set names and variable arguments are known
  int numst = 0;
  std::vector<std::string> setnam;  // blank-padded to 12
  std::vector<std::int32_t> vcnind, vcstn;
  bool subInf = false;  // sizes, elements and subset relations are known
  std::vector<std::int32_t> setsiz;
  std::string settyp;  // one letter per set, "i" intertemporal
  std::vector<std::int32_t> eladr;
  std::vector<std::string> elnam;  // blank-padded to 12
  int numss = 0;
  std::vector<std::int32_t> sslsv, ssbsv, ssiov, ssmsv, ssmpv;
};

// The variables of the choice and what every dialogue shares.
struct ZkChoiceVars {
  int nvar = 0;
  std::vector<std::string> varnam;  // blank-padded to one length (15)
  std::vector<std::int32_t> varncp;
  int mmaxli = 0;                   // capacity of every component list
  std::string mmaxliName = "MMAXLI";
  int llinew = 80;
  const ZkSolArgs* args = nullptr;
  // Order in which variables received components, when kdvord is set.
  bool kdvord = false;
  int mxdvor = 1;
  std::vector<std::int32_t> dvord;
  int ndvord = 0;
};

// ZROPTR and MCPTR: the choices "none" and "macros"; count = variables chosen.
void ZROPTR(int nvar, ZkSelection& ch);
void MCPTR(int nvar, std::span<const std::int32_t> varncp, std::span<const std::int32_t> clsptr,
           ZkSelection& ch, int& count);

// The class menu. anschoice holds the allowed letters of "amn1fsLw" in the order
// shown. ch.list must hold mmaxli entries; clsflg and chflg cover every component.
void CHSS(ZkChoiceVars& v, std::string_view clsdsc, std::string_view actwrd,
          std::string_view anschoice, const ZkSelection& cls, ZkSelection& ch, int& nchtot,
          std::string& clsflg, std::string& chflg, std::string& st);

// What CHSSL4 is told about the file and the caller.
struct ZkSolChoiceIn {
  int contnt = 0;          // non-zero: report the contents, ask nothing
  char indaut = 'n';       // 'a': take individual columns without asking
  std::string itbchoice = "it";
  char cumans = 'n';       // 'n': no cumulative solutions on the file
  char indavl = 'n';       // 'y': individual columns on the file
  std::string exocho = "am1fswL", exoact = "kept";
  std::string enicho = "am1fswL", eniact = "kept";
  std::string cumcho = "am1fswL", cumact = "kept";
};

// The kind of solution (solknd "b", "i" or "t") and the choice of each class:
// exo/exc the individually-retained exogenous columns, eni/enc the individually-
// retained endogenous and cum/cuc the cumulatively-retained endogenous components.
// The ptr vectors of the choices are cleared over their whole length first.
void CHSSL4(ZkSolChoiceIn& in, char& solknd, char& indcho, ZkChoiceVars& v,
            const ZkSelection& exo, const ZkSelection& eni, const ZkSelection& cum,
            ZkSelection& exc, ZkSelection& enc, ZkSelection& cuc, std::string& clsflg,
            std::string& chflg, int& nexcto, int& nencto, int& ncucto, std::string& st);

// The detailed dialogues. voffs holds each variable's count of earlier components.
// ok 0 when a name or answer was refused in recovery mode.
void CHFEW(ZkChoiceVars& v, std::span<const std::int32_t> voffs, const ZkSelection& cls,
           ZkSelection& ch, std::string& clsflg, std::string& chflg, std::string_view clsdsc,
           std::string_view actwrd, int numcho, int& ok, std::string& st);
void CHSOME(ZkChoiceVars& v, std::span<const std::int32_t> voffs, std::string_view clsdsc,
            std::string_view actwrd, const ZkSelection& cls, ZkSelection& ch,
            std::string& clsflg, std::string& chflg, int& ok, std::string& st);
// Asks how many components of a variable and which; they go to list after base.
void CHGCN(std::string_view name, int inClass, std::string_view actwrd,
           std::span<std::int32_t> list, std::string_view capName, int base, int llinew,
           int& count, int& ok, std::string& st);
// Which components of variable i are in the class (offset: class-list entries
// of the earlier variables).
void AVLC(std::string_view clsdsc, const ZkChoiceVars& v, int i, const ZkSelection& cls,
          int offset, std::string& st);
// Lists the class on unit (0: terminal and log).
void WHICHC(int unit, const ZkChoiceVars& v, const ZkSelection& cls, std::string_view clsdsc,
            std::string& st);

}  // namespace kx

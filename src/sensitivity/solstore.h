// The results viewer's solution store: the solutions loaded from a
// simulation's SOL file set, the SLI information joined to their headers, and
// the DisplayPlan that lines up the variables of all loaded solutions by name.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundations/baltree.h"
#include "hardata/descline.h"
#include "hardata/harfile.h"
#include "hardata/kaltypes.h"
#include "hardata/mystrucs.h"
#include "hardata/newdim.h"

namespace kx {

struct SolInfoRec;
class TextFile;
struct TMainState;

inline constexpr std::int32_t kMaxSol = 1000;
inline constexpr std::int32_t kMaxPlanVars = 2000;
inline constexpr std::int32_t kFilterPosSize = 1000;  // sets per solution

// What the viewer adds to a header of a loaded solution: the SLI facts.
struct THeadExtra {
  bool HasSliInfo = false;
  std::array<std::int32_t, 4> ArgSetNo{};   // [1..3]
  std::array<std::string, 4> ArgSetName{};  // [1..3]
  char ChangeType = ' ';                    // 'p' %-change, 'c' change
  std::int32_t NExog = 0;
  TBoolMat7 ExoMarks;  // one flag per value, sizes of the header; nil without SLI info
};

// One loaded solution.
struct TSolution {
  PHarData FData;
  std::vector<THeadExtra> Extra;  // [0..NHeaders] by header slot
  std::int32_t ElmCount = 0;
  TPStrVec ElmNames;  // [1..ElmCount], ascending byte order
  std::string SolLabel = "??";
  TDesclines SolDescription;
  std::vector<std::int32_t> FilterPos;  // [1..1000] by set number; [0] unused
};

struct TPlanVar {
  std::string Name;                // as in the header added last
  std::vector<std::int32_t> Slot;  // [1..] header slot in each solution; 0 none
  std::int32_t NSols = 0;          // solutions that hold it
  std::int32_t NScalar = 0;        // of those, how many hold it without arguments
  bool Scalar = false;
  std::int32_t VarPos = 0;
};

struct TDisplayPlan {
  std::int32_t Count = 0;
  std::vector<std::unique_ptr<TPlanVar>> Vars;  // [1..Count]
  RBTree Tree;
  bool TreeMade = false;
  std::vector<std::int32_t> VarOrder;  // [1..Count]: PlanVar at each alphabetical position
};

struct TSolStore {
  std::int32_t Nsol = 0;
  std::int32_t CurrentSol = 0;
  std::vector<std::unique_ptr<TSolution>> Sol;  // [1..Nsol]
  TDisplayPlan Plan;
  // Called after each solution a load adds (the window paints meanwhile).
  std::function<void()> Progress;
};

// Summary values of an SLI file; every one starts unknown.
struct TSLISummary {
  std::string TimeStamp = "?";
  std::array<char, 6> Avail{'?', '?', '?', '?', '?', '?'};  // [1..5]
  std::int32_t NSubOnFile = -1;   // the #AVAIL integer
  std::int32_t NCumSOL = -1;
  std::int32_t NSubSolsMade = -1;
  std::int32_t NIndivRetained = -1;
  std::int32_t NLevSolsMade = -1;
  std::int32_t SectionsFound = 0;
};

// ---- loading --------------------------------------------------------------
// Each routine returns false with the trace in err, its tag appended.

bool GatherSolutionInformation(TSolStore& st, const std::string& SolFile,
                               const std::string& SolutionName, const std::string& SliFile,
                               bool& ShowSubtotals, bool& ShowLevels, std::string& ErrorText);
bool GetSLISummary(const std::string& SliFile, TSLISummary& sum, std::string& ErrorText);
bool ReadSLISummary(TextFile& f, TSLISummary& sum, std::string& ErrorText);
// Descriptions keeps at most 100; Count is the file's own number.
bool GetNumSubTotals(const std::string& SliFile, std::int32_t& Count, TDesclines& Descriptions,
                     std::string& ErrorText);
std::string LevelsFileSuffix(int k);
std::string SubtotalFileSuffix(int n);
std::string ShortFileLabel(const std::string& SolutionName);
std::string LevelsLabel(int k, const std::string& SolutionName);
void NoteBadValues(TSolution& sol, TDesclines& Description);

// ---- the store --------------------------------------------------------------

// Takes the file over on success.
bool IncSol(TSolStore& st, PHarData& File, const std::string& Label, std::string& ErrorText);
bool ClearSol(TSolStore& st, std::int32_t n, std::string& ErrorText);
// Empties the whole store (ClearSol from the last solution down).
bool ClearAllSols(TSolStore& st, std::string& ErrorText);
// Moves the SLI sets into the solution; exogenous marks only where the SLI
// component count equals the header's element count (else the load fails).
bool MergeSolinfoToHar(SolInfoRec& SolInfo, TSolution& sol, std::string& ErrorText);
bool BuildElementList(std::int32_t SetCount, const TSetRecArr& Sets, std::int32_t& ElmCount,
                      std::string& ErrorText, TPStrVec& ElmNames);
void SetFilterPositions(TSolStore& st, const std::string& Element);
// Pos is the filter position, in solution s, of the set of argument k (1..3)
// of a header with these additions; true when it is not 0.
bool FilterPosOfArg(const TSolStore& st, const THeadExtra& extra, int k, std::int32_t s,
                    std::int32_t& Pos);

// ---- the DisplayPlan --------------------------------------------------------

bool InitPlan(TSolStore& st, std::string& ErrorText);
bool Freeplan(TSolStore& st, std::string& ErrorText);
bool MergeSoltoFmt(TSolStore& st, std::int32_t n, std::string& ErrorText);
bool AddVarToPlan(TSolStore& st, std::int32_t n, std::int32_t slot, std::string& ErrorText);
bool alfasortvars(TSolStore& st, std::string& ErrorText);
bool SetVarOrder(TSolStore& st, std::string& ErrorText);
std::int32_t PlanIndexOf(TSolStore& st, const std::string& Name);
bool VarInCurrentSol(const TSolStore& st, std::int32_t PlanVar);

// Header of PlanVar p in solution n (nil when that solution lacks it), and
// the viewer's additions to it.
THeadRec* PlanHeader(const TSolStore& st, std::int32_t p, std::int32_t n);
const THeadExtra* PlanExtra(const TSolStore& st, std::int32_t p, std::int32_t n);

}  // namespace kx

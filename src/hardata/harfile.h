// Header records, in-memory header-array files, and reading and writing them
// in both record layouts.
#pragma once

#include "hardata/kaltypes.h"
#include "hardata/mystrucs.h"
#include "hardata/newdim.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

class LaheyRecordFile;

inline constexpr std::int32_t MaxHeaders = 8000;
inline constexpr std::int32_t MaxLongNameLen = 70;
// Largest "1C" text block and largest record that a read accepts.
inline constexpr std::int64_t MaxHarBuf = 8000000;
// Largest number of names the list readers take.
inline constexpr std::int32_t MaxHeadersToFind = 100;
// Library stamp written as the second text of XXCR.
inline constexpr const char* HarFileLibraryText = "HARFILE 3/Jun/2009";

// Seven entries addressed 1..7 (by position or by dimension, as the field says).
template <class T>
struct TBy7 {
  std::array<T, 7> v{};
  T& operator[](int i) noexcept { return v[static_cast<std::size_t>(i - 1)]; }
  const T& operator[](int i) const noexcept { return v[static_cast<std::size_t>(i - 1)]; }
  bool operator==(const TBy7&) const = default;
};

// Labelling of a real header, by dimension (dimension 1 first), as the file holds it.
struct TREDetails {
  std::int32_t acdim = 0;
  TBy7<std::string> StName;  // at most 12 characters each
  TBy7<char> RDelst{};       // 'k' labels known, 'u' unknown, 'e' one fixed element
  bool stknow = false;
  std::int32_t NEltrd = 0;
  std::string CoeffName;     // at most 12 characters
  bool acdmkn = false;
  TBy7<std::string> eltnam;
  TBy7<std::int32_t> elno{};
};

// Label vectors may be shared between positions of one header; shared_ptr
// makes the release safe. A clone never shares with its source.
using PStrVecShared = std::shared_ptr<TPStrVec>;

// A header's display state before the viewer shows it: no number format (the
// viewer's default applies), no slice choices, the table's top-left cell.
inline constexpr std::array<std::int32_t, 10> UnsetViewState{-1, -2, -2, -2, -2, -2, -2, -2, 1, 1};

struct THeadRec {
  std::string Name;      // 4 characters, upper case, blank padded
  std::string LongName;  // at most 70 characters
  std::string Type;      // "1C", "2I" or "RE" once completed ("RL", "2R" while read)
  std::string OrigType;  // the type as it stood in the file
  std::string Storage;   // "FULL" or "SPSE"
  std::int32_t NStrings = 0;
  std::int32_t StringLength = 0;
  std::int32_t NRows = 0;
  std::int32_t NCols = 0;
  std::int32_t NDim = 0;
  TDims7 Dims{};  // by position; 1 beyond NDim
  TREDetails RE;  // by dimension
  TBy7<PStrVecShared> SetElements;  // by position; labels 1..size or nil
  TBy7<std::string> DimNames;       // by position
  TInt7 SetStoreIndex{};            // by position
  TIntArr2 IntData;                 // "2I": [row][column], rows 0..NRows, columns 0..NCols
  TPStrVec StringRec;               // "1C": texts in slots 1..NStrings
  TMat7 HeadMat;                    // real values
  std::string DimText;              // at most 80 characters
  std::string DimSizeText;          // at most 30 characters
  std::int32_t NumElements = 0;
  bool SummaryDone = false;
  TInt7 SliceMask{};                // by position: -1 shown, 0 summed, k element k
  TBoolMat7 Mask;                   // element mask with the sizes Dims; nil when absent
  std::string ShortLabel;           // at most 15 characters
  bool AllZero = false;
  // Display state of the viewer: 0 number format, 1-7 slice choices, 8-9 top-left cell.
  std::array<std::int32_t, 10> ViewState = UnsetViewState;
};
using PHeadRec = std::unique_ptr<THeadRec>;

struct THarData {
  std::int32_t NHeaders = 0;
  // Slots 1..MaxHeaders (slot 0 unused); 1..NHeaders in use, a slot may be nil
  // after a deletion until PurgeNilHeaders.
  std::vector<PHeadRec> Headers = std::vector<PHeadRec>(MaxHeaders + 1);
  PHeadRec XXCD;  // creation date and time
  PHeadRec XXCR;  // creating program
  PHeadRec XXHS;  // file history
  PHeadRec XXFF;  // found in a file; never written back
  std::int32_t NewNameCounter = 0;
  std::int32_t NSets = 0;
  TSetRecArr Sets;  // 1..NSets
  std::int32_t NStrs = 0;
  TPStrVec Strs;    // 0..NStrs
  double TotalREElements = 0;
  bool NewFujitsu = false;
};
using PHarData = std::unique_ptr<THarData>;

// --- header records -----------------------------------------------------------
// Failures append " [RoutineName]". Targets that a routine creates must be nil
// ("Expected Nil Pointer"); records it needs must not be ("Unexpected Nil Pointer").

// A zero-filled record (every field empty, positions of size 1 where the
// reader and writers expect them).
PHeadRec NewHeadRec();
bool AllocBlankData(THeadRec* h, std::string& err);
bool CompleteHeaderRecord(THeadRec* h, std::string& err);
// On failure the target stays nil.
bool CloneHeader(const THeadRec* src, PHeadRec& tgt, std::string& err);
bool FreeHead(PHeadRec& h, std::string& err);
// Replaces whatever h held; takes over texts (slots 1..nStrings), leaving it nil.
bool Create1C(PHeadRec& h, const std::string& name, const std::string& longName,
              TPStrVec& texts, std::int32_t nStrings, std::int32_t stringLength,
              std::string& err);
bool AddHistLine(THeadRec* h, const std::string& text, std::string& err);
bool HedSum(THeadRec* h, std::string& err);
bool TurnRLtoRE(THeadRec* h, std::string& err);
// A "2R" matrix while it is read: rows 1..NRows, columns 1..NCols, stored
// column by column (the order of the file and of HeadMat's storage).
struct T2RMat {
  std::vector<float> Vals;
  std::int32_t NRows = 0;
  std::int32_t NCols = 0;
  float& At(std::int32_t r, std::int32_t c) {
    return Vals[static_cast<std::size_t>(r - 1) +
                static_cast<std::size_t>(NRows) * static_cast<std::size_t>(c - 1)];
  }
};
// Moves the matrix into HeadMat (released afterwards); the header becomes "RL".
bool Turn2RtoRL(THeadRec* h, T2RMat& mat, std::string& err);
void SetDimSet(THeadRec* h, int k, const std::string& setName, PStrVecShared labels);
bool StoreSetDetails2(THeadRec* h, int k, const std::string& setName, const TPStrVec* labels,
                      std::int32_t upper, std::string& err);
bool SetREDetailsFromSetRecArr7(const std::array<const TSetRec*, 7>& sets,
                                const std::string& coeffName, int n, PHeadRec& h,
                                std::string& err);
bool CheckSameNameSets(const THeadRec* h, std::string& err);
std::string GetHeaderCoeffName(const THeadRec* h);
void SetHeaderCoeffName(THeadRec* h, const std::string& name);
char GetDimLabelStatus(const THeadRec* h, int i);
std::int32_t HeaderNumElements(const THeadRec* h);
bool FindLabs(const TMask7& mask, const TBy7<PStrVecShared>& setElements, PStrVecShared& rowLabs,
              PStrVecShared& colLabs, std::string& err);
void MakeMaskedDimString(const TDims7& dims, const TBy7<PStrVecShared>& setElements,
                         const TBy7<std::string>& dimNames, int nDim, const TMask7& mask,
                         bool useSizes, std::string& out);

// --- in-memory files -------------------------------------------------------------

bool NewHarFile(PHarData& h, const std::string& progName, const std::string& dateTime,
                bool sort, bool sampleHeader, std::string& err);
bool CompleteHarFile(THarData* h, bool sort, std::string& err);
// Always true; err is empty exactly when the file is fit to be written.
bool CheckHarFile(THarData* h, std::string& err);
bool FreeHarData(PHarData& h, std::string& err);
// Takes the header over (head becomes nil) on success; the caller keeps it on failure.
bool AddHeaderNil(THarData* h, PHeadRec& head, std::string& err);
bool DeleteHeader(std::int32_t hedNo, THarData* h, std::string& err);
bool PurgeNilHeaders(THarData* h, std::string& err);
bool sortheaders(THarData* h, std::string& err);
std::int32_t FindHeaderNo(const THarData* h, const std::string& name);
bool SeekHeaderIndex(THarData* h, const std::string& name, const std::string& type,
                     THeadRec*& head, std::int32_t& number, std::string& err);
bool SeekHeader(THarData* h, const std::string& name, const std::string& type, THeadRec*& head,
                std::string& err);
bool SetCreationDateHeader(THarData* h, const std::string& dateTime, std::string& err);
bool SetCreatingProgHeader(THarData* h, const std::string& progName, std::string& err);
bool CreateHistoryHeader(THarData* h, std::string& err);
void SumREElements(THarData* h);
std::int64_t EstimateHarFileBytes(const THarData* h);

// --- header names ------------------------------------------------------------------

void MakeHeaderName4(const std::string& text, std::string& name);
void RemoveBlanks(const std::string& text, std::string& out);
bool CheckHeaderName(std::string& name, std::string& err);
bool IsReservedHeaderName(const std::string& name);
void MakeUniqueHeaderName(THarData* h, const std::string& proposed, std::string& name);
void IntToHeaderDigits(std::int64_t n, std::string& out);

// --- reading ---------------------------------------------------------------------------
// The tolerant flag skips a header whose descriptor cannot be read (skipped
// then tells the caller) instead of failing.

bool ReadHarFile(const std::string& fileName, PHarData& h, bool sort, bool tolerant,
                 bool& skipped, std::string& err);
bool ReadMoreIntoHarFile(const std::string& fileName, THarData* h, bool sort, bool tolerant,
                         bool& skipped, std::string& err);
// True and head nil when the file has no such header.
bool ReadHeaderFromHarFile(const std::string& fileName, const std::string& headName,
                           bool tolerant, PHeadRec& head, std::string& err);
// names[0..n]; on success err lists the names not found, joined by "*".
bool ReadListofHeadersFromHarFile(const std::string& fileName,
                                  const std::vector<std::string>& names, std::int32_t n,
                                  bool tolerant, std::int32_t& numRead, bool& allFound,
                                  THarData* h, std::string& err);
// Every "1C" and "2I" header, and the real headers named in names[0..n].
bool ReadHarFileOnlySomeRealHeaders(const std::string& fileName,
                                    const std::vector<std::string>& names, std::int32_t n,
                                    bool tolerant, std::int32_t& numFound,
                                    std::int32_t& numRead, bool& allFound, THarData* h,
                                    std::string& err);
// Refuses a file of more than MaxHeaders headers.
bool ListHeads(const std::string& fileName, std::vector<std::string>& names,
               std::int32_t& count, std::string& err);
bool GetRealDetails(const std::string& fileName, PHarData& h, std::string& err);
bool GetStringFromHarFile(const std::string& fileName, const std::string& headName,
                          bool tolerant, bool& found, std::string& text,
                          std::int32_t greatestLength, std::string& err);
bool GetSingleFromHarFile(const std::string& fileName, const std::string& headName,
                          bool tolerant, bool& found, float& value, std::string& err);

// Internal steps of the readers, open for the console and solution readers.
bool GetHeaderRecord(LaheyRecordFile& f, bool newFujitsu, bool tolerant, THeadRec* h,
                     bool& found, bool& badSeen, std::string& err);
bool ReadHeaderData(LaheyRecordFile& f, bool newFujitsu, THeadRec* h, std::string& err);
bool GetIntsExpected(const std::string& type, const std::string& storage, std::int32_t& n,
                     std::string& err);

// --- writing ---------------------------------------------------------------------------
// The file is written under a new name in the same folder and renamed over the
// target only when every record reached the disk: a failed save leaves the
// previous file as it was. A header goes back as the kind it was read as: a
// real matrix read from "2R" stays one while it keeps its rows and columns and
// has been given no sets, an array read from "RL" stays one while it has none.

bool WriteHarFile(const std::string& fileName, const std::string& progName,
                  const std::string& dateTime, THarData* h, std::string& headName,
                  std::string& err);
bool WriteHeaderAsHarFile(const std::string& fileName, const std::string& progName,
                          const std::string& dateTime, PHeadRec& head, std::string& headName,
                          std::string& err);
bool WriteHead(LaheyRecordFile& f, THeadRec* h, bool newFujitsu, std::string& err);
bool WriteDesc(LaheyRecordFile& f, const std::string& type, const std::string& storage,
               const std::string& longName, const std::int32_t* ints, std::int32_t nInts,
               bool newFujitsu, std::string& err);
bool ValidREDetails(const THeadRec* h, std::string& err);

// Sparse threshold: 60 when the switch UseSparse is on, else 100; read once on
// first use. The setter overrides it (tests, options).
std::int32_t GetSparseThreshold();
void SetSparseThreshold(std::int32_t threshold);

}  // namespace kx

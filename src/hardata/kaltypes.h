// The set record, the model language's statement keywords and the rule for legal
// element, coefficient and mapping names.
#pragma once

#include "hardata/mystrucs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx {

inline constexpr int MaxSetNameLen = 12;

// One set of a model or of a header's dimension. Made by AllocSetRec and released by
// FreeSetRec; every field starts zero or empty.
struct TSetRec {
    int32_t NumElements = 0;
    std::string Name;   // at most 12 characters
    std::string Label;  // the set's description
    bool ElmsKnown = false;
    // Slots 0..NumElements, element i in slot i; held exactly when ElmsKnown.
    TPStrVec SetElms;
    // Filled by the model-information readers.
    char SetType = '\0';          // 'i' intertemporal, 'n' any other
    std::string IntertempStem;    // at most 6 characters; empty when none
    int32_t IntertempStart = 0;   // intertemporal start position
    int32_t STIST = 0;            // the set's value from header SIST
};

using PSetRec = std::unique_ptr<TSetRec>;
// Set records 1..count of an owner (slot 0 unused); an empty vector is the nil array.
using TSetRecArr = std::vector<PSetRec>;

// Tags have no blank before the bracket: "[AllocSetRec]", "[FreeSetRec]", "[FreeSetRecArr]".
// A target that already holds a record fails with "pointer should be nil [SafeGetMem]".
bool AllocSetRec(PSetRec& p, std::string& err);
// Nil accepted.
bool FreeSetRec(PSetRec& p, std::string& err);
// Releases the records and empties the array, count becomes 0; a nil (empty) array
// succeeds at once and leaves the count as it was.
bool FreeSetRecArr(TSetRecArr& arr, int32_t& count, std::string& err);

inline constexpr int NumStatementKeywords = 16;
// Entry 0 stands for a word that is no keyword.
extern const std::array<const char*, NumStatementKeywords + 1> StatementKeywords;

// True with the keyword's number 1..16 when word is one exactly (same case); else false and 0.
bool FindStatementKeyword(const std::string& word, int32_t& number);

// Legal: 1..greatest characters, a letter A-Z/a-z first, then only 0-9, A-Z, a-z, "@", "_".
// The message is built from the context word, e.g. "Element name must not be blank".
bool CheckNameChars(const std::string& name, int32_t greatest, const std::string& context,
                    std::string& err);
bool CheckElementName(const std::string& name, std::string& err);
bool CheckCoefficientName(const std::string& name, std::string& err);

}  // namespace kx

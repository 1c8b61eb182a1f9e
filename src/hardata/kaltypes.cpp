/*
 * Keeps the table of statement keywords, makes and releases set records, and checks names. Release
 * works from the outside in: the array release calls the record release for each slot, which frees
 * the element names before the record itself. A failure gives false, and the release calls append
 * their own tag to err, so the message ends in the chain of callers.
 */
#include "hardata/kaltypes.h"

#include <new>

namespace kx {

// The position is the keyword's number, so the order must stay: "formula & equation" is 7 and
// "zerodivide" 16.
const std::array<const char*, NumStatementKeywords + 1> StatementKeywords = {
    "not_a_keyword", "assertion", "coefficient", "display",   "equation", "file",
    "formula",       "formula & equation",       "mapping",   "read",     "set",
    "subset",        "transfer",  "update",      "variable",  "write",    "zerodivide"};

bool AllocSetRec(PSetRec& p, std::string& err) {
    if (p) {
        // the record is left alone: it belongs to the caller
        err = "pointer should be nil [SafeGetMem][AllocSetRec]";
        return false;
    }
    p.reset(new (std::nothrow) TSetRec());
    if (!p) {
        err = "Out of Memory [SafeGetMem][AllocSetRec]";
        return false;
    }
    return true;
}

bool FreeSetRec(PSetRec& p, std::string& err) {
    if (!p) return true;
    // When the names cannot be freed the record stays in p, still owned by the caller.
    if (p->ElmsKnown && !FreePStrVec(p->SetElms, p->NumElements, err)) {
        err += "[FreeSetRec]";
        return false;
    }
    p.reset();
    return true;
}

bool FreeSetRecArr(TSetRecArr& arr, int32_t& count, std::string& err) {
    if (arr.empty()) return true;
    // Slot 0 is unused, and the size test covers a count larger than the array. After a failure
    // the slots already released are nil, which FreeSetRec accepts.
    for (int32_t i = 1; i <= count && static_cast<size_t>(i) < arr.size(); ++i) {
        if (!FreeSetRec(arr[static_cast<size_t>(i)], err)) {
            err += "[FreeSetRecArr]";
            return false;
        }
    }
    arr.clear();
    count = 0;
    return true;
}

bool FindStatementKeyword(const std::string& word, int32_t& number) {
    for (int32_t i = 1; i <= NumStatementKeywords; ++i) {
        if (word == StatementKeywords[static_cast<size_t>(i)]) {
            number = i;
            return true;
        }
    }
    number = 0;
    return false;
}

namespace {
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsLetter(c) || (c >= '0' && c <= '9') || c == '@' || c == '_'; }
}  // namespace

bool CheckNameChars(const std::string& name, int32_t greatest, const std::string& context,
                    std::string& err) {
    err.clear();
    // Length is tested first and counts bytes.
    if (static_cast<int64_t>(name.size()) > greatest) {
        err = context + " must be at most " + std::to_string(greatest) + " characters long";
        return false;
    }
    if (name.empty()) {
        err = context + " must not be blank";
        return false;
    }
    if (!IsLetter(name[0])) {
        err = context + " must start with a letter A-Z";
        return false;
    }
    for (char c : name) {
        if (!IsNameChar(c)) {
            err = "Illegal character \"" + std::string(1, c) + "\" in " + context;
            return false;
        }
    }
    return true;
}

bool CheckElementName(const std::string& name, std::string& err) {
    return CheckNameChars(name, MaxSetNameLen, "Element name", err);
}

bool CheckCoefficientName(const std::string& name, std::string& err) {
    return CheckNameChars(name, MaxSetNameLen, "Coefficient name", err);
}

}  // namespace kx

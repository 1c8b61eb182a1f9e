// What the translator and the model-information files say about the model text
// shown in one editor page: located messages, warnings, declared names, the
// text joined statement by statement, and the model information.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundations/solinfo.h"

namespace kx {

inline constexpr int32_t kMaxVldErrors = 100;
inline constexpr int32_t kMaxVldWarnings = 100;
inline constexpr int32_t kMaxVldEntities = 5000;
inline constexpr int32_t kMaxVldLines = 100000;

struct TErrRec {
  int32_t Line = 0;  // 0 when the translator gave no usable line
  int32_t Col = 0;   // 0 when the message has none
  std::string Msg;
};

struct TVldEntityRec {
  std::string Name;     // upper case, at most 25 characters
  std::string Keyword;  // as the listing gives it, at most 25 characters
  int32_t Line = 0;
  int32_t DeclKind = 0;
};

// Line i of the model text in entry i; entry 0 unused.
using TLineList = std::vector<std::string>;

// Kind names by declaration code 0..5.
extern const std::array<const char*, 6> VldKindNames;
// The code of a declaration keyword: 1 VARIABLE ... 5 FILE, 0 any other.
int32_t DeclKindOf(const std::string& keyword);

// One per editor page; large, so passed by reference and never copied.
struct TVldInfoRec {
  int32_t WarnCount = 0;
  int32_t ErrCount = 0;
  int32_t EntityCount = 0;
  int32_t LineCount = 0;
  // Errors[i - 1] is message i (1..ErrCount); likewise Entities.
  std::vector<std::unique_ptr<TErrRec>> Errors;
  std::vector<std::unique_ptr<TVldEntityRec>> Entities;
  std::array<int32_t, 6> KindCounts{};
  TLineList Lines;  // [0..LineCount]
  // Warnings[0] is never used; entries 1..WarnCount hold the texts.
  std::vector<std::string> Warnings = std::vector<std::string>(1);
  bool SolInfoLoaded = false;
  SolInfoRec SolInfo;

  TVldInfoRec() = default;
  TVldInfoRec(const TVldInfoRec&) = delete;
  TVldInfoRec& operator=(const TVldInfoRec&) = delete;

  const TErrRec& Error(int32_t i) const { return *Errors[static_cast<std::size_t>(i - 1)]; }
  const TVldEntityRec& Entity(int32_t i) const {
    return *Entities[static_cast<std::size_t>(i - 1)];
  }
  // Line i of the text, "" outside 1..LineCount.
  const std::string& LineAt(int32_t i) const;
};

// Releases what the record holds (the counts stay as they were).
void FreeVldInfoRec(TVldInfoRec& rec);

}  // namespace kx

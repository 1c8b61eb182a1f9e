// Small builders of headers and files for the set, mapping and aggregation tests.
#pragma once

#include "hardata/harfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::testing_builders {

// Names go to entries 1 to n, because these vectors are read from index 1; entry 0 is left alone.
// The builders that return a value use EXPECT, since ASSERT works only in functions returning
// void, so a failed allocation does not stop them.
inline TPStrVec Labels(const std::vector<std::string>& names) {
  TPStrVec v;
  std::string err;
  EXPECT_TRUE(AllocPStrVec(v, static_cast<std::int64_t>(names.size()), err)) << err;
  for (std::size_t i = 0; i < names.size(); ++i) v[i + 1] = names[i];
  return v;
}

// The length is the declared string length, not that of the longest text, so a test can pass 13 to
// get a header that is too wide although its strings are short.
inline PHeadRec Make1C(const std::string& name, const std::string& longName,
                       const std::vector<std::string>& strings, std::int32_t length = 12) {
  TPStrVec v = Labels(strings);
  PHeadRec h;
  std::string err;
  EXPECT_TRUE(Create1C(h, name, longName, v, static_cast<std::int32_t>(strings.size()), length, err))
      << err;
  return h;
}

inline PHeadRec Make2I(const std::string& name, const std::string& longName, std::int32_t rows,
                       std::int32_t cols, const std::vector<std::int32_t>& values) {
  PHeadRec h = NewHeadRec();
  h->Name = name;
  h->LongName = longName;
  // Type, storage and sizes must stand before AllocBlankData, which gets nothing but the header to
  // work from.
  h->Type = h->OrigType = "2I";
  h->Storage = "FULL";
  h->NRows = rows;
  h->NCols = cols;
  std::string err;
  EXPECT_TRUE(AllocBlankData(h.get(), err)) << err;
  // Values are given row by row: with two columns, the third value lands in row 2, column 1. Too
  // few values make at() throw.
  std::size_t k = 0;
  for (std::int32_t r = 1; r <= rows; ++r)
    for (std::int32_t c = 1; c <= cols; ++c)
      h->IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = values.at(k++);
  EXPECT_TRUE(CompleteHeaderRecord(h.get(), err)) << err;
  return h;
}

// One dimension of a real header. When labels are given, their number is the size of the
// dimension.
struct DimSpec {
  std::string set;
  std::vector<std::string> labels;  // empty: no labels
  std::int32_t size = 0;            // used when labels is empty
};

// Values fill the storage order (dimension 1 fastest), 1, 2, 3, ... unless given.
inline PHeadRec MakeRE(const std::string& name, const std::vector<DimSpec>& dims,
                       std::vector<float> values = {}) {
  // The header starts as type RL, is filled through its flat data, and is then turned into RE. Set
  // names and labels are attached after that step.
  PHeadRec h = NewHeadRec();
  h->Name = name;
  h->LongName = "real " + name;
  h->Type = h->OrigType = "RL";
  h->Storage = "FULL";
  h->NDim = static_cast<std::int32_t>(dims.size());
  h->Dims = TInt7::Filled(1);
  // Dimensions are stored from the top slot downwards: dimension 1 in Dims[7], dimension 2 in
  // Dims[6]. Unused slots keep the 1 from Filled, so the product of all seven is still the number
  // of values.
  for (std::size_t k = 0; k < dims.size(); ++k)
    h->Dims[7 - static_cast<int>(k)] =
        dims[k].labels.empty() ? dims[k].size : static_cast<std::int32_t>(dims[k].labels.size());
  std::string err;
  EXPECT_TRUE(AllocBlankData(h.get(), err)) << err;
  auto flat = h->HeadMat.Flat();
  for (std::size_t i = 0; i < flat.size(); ++i)
    flat[i] = values.empty() ? static_cast<float>(i + 1) : values.at(i);
  EXPECT_TRUE(TurnRLtoRE(h.get(), err)) << err;
  h->RE.stknow = true;
  for (std::size_t k = 0; k < dims.size(); ++k) {
    // The set calls take the dimension number counted from 1, not the slot used for Dims above.
    const int dim = static_cast<int>(k) + 1;
    if (dims[k].labels.empty()) {
      SetDimSet(h.get(), dim, dims[k].set, nullptr);
    } else {
      TPStrVec v = Labels(dims[k].labels);
      EXPECT_TRUE(StoreSetDetails2(h.get(), dim, dims[k].set, &v,
                                   static_cast<std::int32_t>(dims[k].labels.size()), err))
          << err;
    }
  }
  EXPECT_TRUE(CompleteHeaderRecord(h.get(), err)) << err;
  return h;
}

inline PHarData NewFile() {
  PHarData h;
  std::string err;
  EXPECT_TRUE(NewHarFile(h, "test", "now", false, false, err)) << err;
  return h;
}

// A failed ASSERT leaves only this function; the calling test runs on, with the header not added.
inline void Add(THarData* f, PHeadRec h) {
  std::string err;
  ASSERT_TRUE(AddHeaderNil(f, h, err)) << err;
}

}  // namespace kx::testing_builders

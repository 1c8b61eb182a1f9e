// Helpers shared by the header-array file tests: temporary folders, header
// builders and a raw record writer for hand-made (and damaged) files.
#pragma once

#include "foundations/lheyfile.h"
#include "hardata/harfile.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace kx::testutil {

// Binary mode keeps line-end bytes from being translated. A file that cannot be opened gives an
// empty vector and no test failure.
inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A real header of the given sizes (dimension 1 first), filled by f(flat index).
inline PHeadRec MakeReal(const std::string& name, std::initializer_list<std::int32_t> sizes,
                         const std::function<float(std::size_t)>& f = nullptr,
                         const std::string& longName = "a real header") {
  PHeadRec h = NewHeadRec();
  h->Name = name;
  h->LongName = longName;
  h->Type = "RE";
  h->Storage = "FULL";
  // Sizes come with dimension 1 first and are placed from index 7 downwards, so {3, 4} gives
  // Dims[7] = 3 and Dims[6] = 4. An empty list makes a header with a single value.
  h->Dims = HeaderDims7(sizes);
  h->NDim = static_cast<std::int32_t>(sizes.size());
  std::string err;
  EXPECT_TRUE(TurnRLtoRE(h.get(), err)) << err;
  EXPECT_TRUE(AllocBlankData(h.get(), err)) << err;
  if (f) {
    auto flat = h->HeadMat.Flat();
    for (std::size_t i = 0; i < flat.size(); ++i) flat[i] = f(i);
  }
  // Comes last so that the padded name and derived fields such as DimText and NumElements match
  // the finished header.
  EXPECT_TRUE(CompleteHeaderRecord(h.get(), err)) << err;
  return h;
}

// These vectors count from 1, so Labels("r", 3) holds r1, r2 and r3 at 1 to 3. The result is
// shared, which lets one vector serve two dimensions.
inline PStrVecShared Labels(const std::string& stem, std::int32_t n) {
  auto v = std::make_shared<TPStrVec>();
  std::string err;
  EXPECT_TRUE(AllocPStrVec(*v, n, err)) << err;
  for (std::int32_t i = 1; i <= n; ++i) (*v)[static_cast<std::size_t>(i)] = stem + std::to_string(i);
  return v;
}

// Names dimension k with a set (labels may be nil) and marks the details complete.
inline void NameSet(THeadRec* h, int k, const std::string& set, PStrVecShared labels) {
  // k counts dimensions from 1 and ends up at position 8 - k in SetElements and DimNames.
  SetDimSet(h, k, set, std::move(labels));
  // ValidREDetails refuses a header whose stknow is false, and MakeReal on its own leaves it so.
  h->RE.stknow = true;
  h->RE.acdmkn = true;
  std::string err;
  EXPECT_TRUE(CompleteHeaderRecord(h, err)) << err;
}

inline PHeadRec Make1CHead(const std::string& name, std::int32_t len,
                           const std::vector<std::string>& texts, const std::string& ln = "texts") {
  TPStrVec v;
  std::string err;
  EXPECT_TRUE(AllocPStrVec(v, static_cast<std::int64_t>(texts.size()), err)) << err;
  for (std::size_t i = 0; i < texts.size(); ++i) v[i + 1] = texts[i];
  PHeadRec h;
  EXPECT_TRUE(Create1C(h, name, ln, v, static_cast<std::int32_t>(texts.size()), len, err)) << err;
  return h;
}

inline PHeadRec Make2I(const std::string& name, std::int32_t rows, std::int32_t cols,
                       const std::string& ln = "integers") {
  PHeadRec h = NewHeadRec();
  h->Name = name;
  h->LongName = ln;
  h->Type = "2I";
  h->Storage = "FULL";
  h->NRows = rows;
  h->NCols = cols;
  std::string err;
  EXPECT_TRUE(AllocBlankData(h.get(), err)) << err;
  // A value tells its place: row 2, column 3 holds 2003. This stays unambiguous below 1000
  // columns. With no rows or no columns nothing is filled.
  for (std::int32_t r = 1; r <= rows; ++r)
    for (std::int32_t c = 1; c <= cols; ++c)
      h->IntData[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = r * 1000 + c;
  EXPECT_TRUE(CompleteHeaderRecord(h.get(), err)) << err;
  return h;
}

inline PHarData NewFile(bool newFujitsu = true) {
  PHarData h;
  std::string err;
  EXPECT_TRUE(NewHarFile(h, "tester", "01/01/2026 12:00:00", false, false, err)) << err;
  // The layout is applied when the file is written, so the flag can still be set here.
  h->NewFujitsu = newFujitsu;
  return h;
}

// On success the file takes the header over. ASSERT returns from this helper alone, so after a
// failure the calling test carries on.
inline void Add(THarData* f, PHeadRec h) {
  std::string err;
  ASSERT_TRUE(AddHeaderNil(f, h, err)) << err;
}

// A "2R" real matrix as the console programs write it: name, descriptor and
// one record of every value, column by column.
inline bool Write2RMatrix(LaheyRecordFile& f, const std::string& name, std::int32_t rows, std::int32_t cols,
                          const std::vector<float>& colMajor, bool nf, std::string& err) {
  std::string n = name;
  n.resize(4, ' ');
  const std::int32_t desc[3] = {2, rows, cols};
  // One record left, this one included, then the sizes and the row and column ranges. With no rows
  // the row range is 1 to 0 and no values follow.
  const std::int32_t head[7] = {1, rows, cols, 1, rows, 1, cols};
  return WriteLaheyRec(f, n.data(), 4, nf, err) &&
         WriteDesc(f, "2R", "FULL", "matrix " + name, desc, 3, nf, err) &&
         WriteRecBuf(f, head, 28, colMajor.data(), static_cast<std::int32_t>(colMajor.size()), 4, nf, err);
}

// A file of every kind of header as the programs write them: texts ("1C"),
// integers ("2I"), real matrices ("2R": MATX 3x4, ROWV 1x5, COLV 4x1, ONE1 1x1,
// NONE 0x3), a real array with its sets ("RE", ARRS) and one without ("RL",
// ARRL); their values tell each place apart.
inline void WriteEveryKindOfHeader(const std::string& path, bool nf = false) {
  LaheyRecordFile f;
  std::string err;
  ASSERT_TRUE(CreateLaheyFile(f, path, nf, err)) << err;
  auto put = [&](PHeadRec h) { ASSERT_TRUE(WriteHead(f, h.get(), nf, err)) << err; };
  put(Make1CHead("TEXT", 6, {"one", "two 2", "", "four"}, "some texts"));
  put(Make2I("INTS", 3, 2));
  auto matrix = [&](const std::string& name, std::int32_t rows, std::int32_t cols) {
    std::vector<float> v;
    // Columns form the outer loop because values are written column by column. Row 1 of column 1
    // is 1 + 0.125 - 1.75 = -0.625. Row 2 there is a negative zero, whose sign shows in a
    // comparison of bytes but not with ==.
    for (std::int32_t c = 1; c <= cols; ++c)
      for (std::int32_t r = 1; r <= rows; ++r) v.push_back(r == 2 && c == 1 ? -0.0f : float(r) + float(c) / 8 - 1.75f);
    ASSERT_TRUE(Write2RMatrix(f, name, rows, cols, v, nf, err)) << err;
  };
  matrix("MATX", 3, 4);
  matrix("ROWV", 1, 5);
  matrix("COLV", 4, 1);
  matrix("ONE1", 1, 1);
  matrix("NONE", 0, 3);
  PHeadRec re = MakeReal("ARRS", {2, 3}, [](std::size_t i) { return float(i) * 1.1f - 2.3f + 1e-7f * float(i); }, "an array with sets");
  NameSet(re.get(), 1, "REG", Labels("r", 2));
  NameSet(re.get(), 2, "COM", Labels("c", 3));
  put(std::move(re));
  PHeadRec rl = MakeReal("ARRL", {3, 2}, [](std::size_t i) { return 10.25f - float(i); }, "an array without sets");
  // MakeReal has turned the type into RE; setting it back has the array written without set
  // details.
  rl->Type = "RL";
  put(std::move(rl));
  ASSERT_TRUE(f.Close(err)) << err;
}

// Writes records by hand, for files the writer would never make.
class RawHar {
 public:
  RawHar(const std::string& path, bool nf) : nf_(nf) {
    std::string err;
    EXPECT_TRUE(CreateLaheyFile(f_, path, nf, err)) << err;
  }
  ~RawHar() { Close(); }
  void Close() {
    // Makes a second call harmless, since the destructor calls Close even after a test has done
    // so.
    if (f_.IsOpen()) {
      std::string err;
      EXPECT_TRUE(f_.Close(err)) << err;
    }
  }
  void Name(const std::string& n) {
    std::string err;
    std::string p = n;
    p.resize(4, ' ');
    EXPECT_TRUE(WriteLaheyRec(f_, p.data(), 4, nf_, err)) << err;
  }
  // Data record: 4 blanks, the integers of the head, then raw element bytes.
  void Rec(const std::vector<std::int32_t>& head, const std::vector<unsigned char>& elems = {}) {
    std::string err;
    // The element size is 1 because elems holds raw bytes, so a record may also end in the middle
    // of a value.
    EXPECT_TRUE(WriteRecBuf(f_, head.data(), static_cast<std::int32_t>(4 * head.size()),
                            elems.data(), static_cast<std::int32_t>(elems.size()), 1, nf_, err))
        << err;
  }
  // The text part is 76 bytes: 2 for the type, 4 for the storage and 70 for the long name, each
  // padded or cut to fit. The integers are not checked against the type.
  void Desc(const std::string& type, const std::string& storage, const std::string& ln,
            const std::vector<std::int32_t>& ints) {
    std::string head = type;
    head.resize(2, ' ');
    std::string s = storage;
    s.resize(4, ' ');
    std::string l = ln;
    l.resize(70, ' ');
    head += s + l;
    std::string err;
    EXPECT_TRUE(WriteRecBuf(f_, head.data(), 76, ints.data(), static_cast<std::int32_t>(ints.size()),
                            4, nf_, err))
        << err;
  }
  void Bytes(const std::vector<unsigned char>& b) {
    std::string err;
    EXPECT_TRUE(WriteRecBuf(f_, nullptr, 0, b.data(), static_cast<std::int32_t>(b.size()), 1, nf_,
                            err))
        << err;
  }

 private:
  LaheyRecordFile f_;
  bool nf_;
};

template <class T>
inline std::vector<unsigned char> AsBytes(const std::vector<T>& v) {
  std::vector<unsigned char> b(v.size() * sizeof(T));
  // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (!v.empty()) std::memcpy(b.data(), v.data(), b.size());
  return b;
}

inline std::vector<unsigned char> Texts(const std::vector<std::string>& t, std::size_t len) {
  std::vector<unsigned char> b;
  for (const auto& s : t) {
    std::string p = s.substr(0, len);
    p.resize(len, ' ');
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;
}

// Every record of a file (data bytes, after the framing), in order.
inline std::vector<std::vector<unsigned char>> Records(const std::string& path) {
  std::vector<std::vector<unsigned char>> out;
  LaheyRecordFile f;
  bool nf = false;
  std::string err;
  // Opening sets nf to the layout found in the file, and the reads below depend on it.
  EXPECT_TRUE(OpenLaheyFile(f, path, nf, err)) << err;
  while (!f.Eof()) {
    std::span<const unsigned char> rec;
    // Leaves the loop at a record that cannot be read, as the end of the file might not be reached
    // otherwise. The records read so far are still returned.
    if (!GetLaheyRec(f, rec, nf, err)) {
      ADD_FAILURE() << err;
      break;
    }
    // The span does not own its bytes, so they are copied before the next read.
    out.emplace_back(rec.begin(), rec.end());
  }
  return out;
}

// Copying avoids any need for alignment. The caller makes sure that four bytes exist from byteOff
// on.
inline std::int32_t IntAt(const std::vector<unsigned char>& rec, std::size_t byteOff) {
  std::int32_t v;
  std::memcpy(&v, rec.data() + byteOff, 4);
  return v;
}

// The data-record head integer i (after the 4 blanks).
inline std::int32_t HeadInt(const std::vector<unsigned char>& rec, std::size_t i) {
  // Integer 0 starts at byte 4 and integer 4 at byte 20.
  return IntAt(rec, 4 + 4 * i);
}

inline std::string RecText(const std::vector<unsigned char>& rec) {
  return std::string(rec.begin(), rec.end());
}

}  // namespace kx::testutil

/*
 * Checks the library that remembers how headers were last sliced. It keeps two separate rings of
 * fixed length: whole masks, found by a header's dimension text, and single entries, found by set
 * name and size. Masks are stored or looked up through a header, and a header without a remembered
 * mask gets a default one built from the remembered sets. In a mask, -1 shows a dimension, 0 sums
 * it and a positive number fixes one element.
 */
#include "hardata/slicelib.h"

#include "setmap_builders.h"

#include <gtest/gtest.h>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

using namespace testing_builders;

// Allocation needs a null pointer, so each test starts from a fresh one.
PSliceLibrary NewLib() {
  PSliceLibrary lib;
  std::string err;
  EXPECT_TRUE(AllocSliceLibrary(lib, err));
  return lib;
}

TEST(SliceLib, AllocClearFree) {
  PSliceLibrary lib = NewLib();
  std::string err;
  // The refused call leaves the existing library intact; the test goes on using it.
  EXPECT_FALSE(AllocSliceLibrary(lib, err));
  EXPECT_EQ(err, "Expected Nil Pointer[AllocSliceLibrary]");
  ASSERT_TRUE(PutDimInSliceLibrary(lib.get(), "reg", 10, 3, err));
  ASSERT_TRUE(ClearSliceLibrary(lib.get(), err));
  EXPECT_EQ(lib->NextDimSlot, 0);
  EXPECT_EQ(lib->DimKeys[0], "");
  EXPECT_FALSE(ClearSliceLibrary(nullptr, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer[ClearSliceLibrary]");
  EXPECT_FALSE(PutDimInSliceLibrary(nullptr, "a", 1, 1, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer[PutDimInSliceLibrary]");
  EXPECT_FALSE(PutMaskInSliceLibrary(lib.get(), nullptr, err));
  EXPECT_EQ(err, "Unexpected Nil Pointer[PutMaskInSliceLibrary]");
  EXPECT_TRUE(FreeSliceLibrary(lib, err));
  EXPECT_EQ(lib, nullptr);
  std::int32_t e = 0;
  EXPECT_FALSE(FindDimInSliceLibrary(nullptr, "REG(10)", e, 10));
}

// The loop stores two keys more than there are slots, so the two oldest are replaced. Keys are
// kept in lower case, so KEY10 finds key10 and updates slot 10 without moving the next free slot.
TEST(SliceLib, MaskRingOverwritesOldestAndKeepsSlotForKnownKey) {
  PSliceLibrary lib = NewLib();
  std::string err;
  PHeadRec h = MakeRE("H", {{"A", {}, 2}, {"B", {}, 3}, {"C", {}, 4}});
  for (int i = 0; i < SliceLibSlots + 2; ++i) {
    h->DimText = "Key" + std::to_string(i);
    h->SliceMask = TInt7::Filled(i);
    ASSERT_TRUE(PutMaskInSliceLibrary(lib.get(), h.get(), err));
  }
  // The 52nd key went to slot 0, the 53rd to slot 1.
  EXPECT_EQ(lib->MaskKeys[0], "key51");
  EXPECT_EQ(lib->MaskKeys[1], "key52");
  EXPECT_EQ(lib->MaskKeys[2], "key2");
  EXPECT_EQ(lib->NextMaskSlot, 2);
  h->DimText = "KEY10";
  h->SliceMask = TInt7::Filled(99);
  ASSERT_TRUE(PutMaskInSliceLibrary(lib.get(), h.get(), err));
  EXPECT_EQ(lib->Masks[10][7], 99);
  EXPECT_EQ(lib->NextMaskSlot, 2);
}

TEST(SliceLib, DimRingAndLoweredEntries) {
  PSliceLibrary lib = NewLib();
  std::string err;
  for (int i = 0; i < SliceLibSlots + 1; ++i)
    ASSERT_TRUE(PutDimInSliceLibrary(lib.get(), "s" + std::to_string(i), 5, i, err));
  EXPECT_EQ(lib->DimKeys[0], "S51(5)");
  EXPECT_EQ(lib->NextDimSlot, 1);
  ASSERT_TRUE(PutDimInSliceLibrary(lib.get(), "S3", 5, 4, err));
  // S3 with size 5 is already known, so slot 3 changes from 3 to 4 and the ring does not advance.
  EXPECT_EQ(lib->DimEntries[3], 4);
  EXPECT_EQ(lib->NextDimSlot, 1);
  ASSERT_TRUE(PutDimInSliceLibrary(lib.get(), "REG", 10, 12, err));
  std::int32_t e = 0;
  ASSERT_TRUE(FindDimInSliceLibrary(lib.get(), "REG(10)", e, 10));
  // The stored 12 exceeds the size of 10, so it is lowered to 10 both in the result and in the
  // library. The lookup itself is case-sensitive, although Put converts names to upper case.
  EXPECT_EQ(e, 10);
  EXPECT_EQ(lib->DimEntries[1], 10);
  EXPECT_FALSE(FindDimInSliceLibrary(lib.get(), "reg(10)", e, 10));
  EXPECT_FALSE(FindDimInSliceLibrary(lib.get(), "", e, 10));
}

TEST(SliceLib, DefaultMasks) {
  PSliceLibrary lib = NewLib();
  std::string err;
  std::int32_t shown = 0;
  PHeadRec two = MakeRE("T", {{"A", {}, 5}, {"B", {}, 6}});
  ASSERT_TRUE(PutDimInSliceLibrary(lib.get(), "A", 5, 2, err));
  ASSERT_TRUE(GetDefaultMask(lib.get(), two.get(), shown, 1, err));
  EXPECT_EQ(shown, 2);
  // Two dimensions fit on show together, so the remembered entry for A is not applied.
  EXPECT_EQ(two->SliceMask, AllShownMask7());

  PHeadRec four = MakeRE("F", {{"P", {}, 5}, {"Q", {}, 1}, {"R", {}, 3}, {"S", {}, 7}});
  PSliceLibrary empty = NewLib();
  ASSERT_TRUE(GetDefaultMask(empty.get(), four.get(), shown, 1, err));
  // Q has one element and is fixed at it. P and R take the two places on show, so S is fixed at 1.
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(four->SliceMask[7], -1);
  EXPECT_EQ(four->SliceMask[6], 1);
  EXPECT_EQ(four->SliceMask[5], -1);
  EXPECT_EQ(four->SliceMask[4], 1);

  // A remembered set decides first: R summed, so S stays shown.
  ASSERT_TRUE(PutDimInSliceLibrary(lib.get(), "R", 3, 0, err));
  ASSERT_TRUE(GetDefaultMask(lib.get(), four.get(), shown, 1, err));
  EXPECT_EQ(four->SliceMask[5], 0);
  EXPECT_EQ(four->SliceMask[4], -1);
  EXPECT_EQ(shown, 2);
}

TEST(SliceLib, SetMaskFromLibrary) {
  PSliceLibrary lib = NewLib();
  std::string err;
  PHeadRec h = MakeRE("H", {{"A", {}, 4}, {"B", {}, 5}, {"C", {}, 6}});
  h->SliceMask = AllShownMask7();
  // Sets values outside the valid range: position 5 has 6 elements, so 9 becomes 6, and -4 becomes
  // -1. The mask is corrected in the library as well as in the header.
  h->SliceMask[5] = 9;
  h->SliceMask[1] = -4;
  ASSERT_TRUE(PutMaskInSliceLibrary(lib.get(), h.get(), err));
  h->SliceMask = TInt7{};
  ASSERT_TRUE(SetMaskFromSliceLibrary(lib.get(), h.get(), 1, err));
  EXPECT_EQ(h->SliceMask[5], 6);
  EXPECT_EQ(h->SliceMask[1], -1);
  EXPECT_EQ(lib->Masks[0][5], 6);

  PHeadRec other = MakeRE("O", {{"A", {}, 4}, {"B", {}, 5}, {"D", {}, 2}});
  // The sets differ from those of h, so no mask is found and a default is built. The surplus third
  // dimension gets the entry passed in, here 0.
  ASSERT_TRUE(SetMaskFromSliceLibrary(lib.get(), other.get(), 0, err));
  EXPECT_EQ(other->SliceMask[5], 0);

  // Sizes of 0 cannot be fixed: three positions stay on show.
  PHeadRec zero = MakeRE("Z", {{"X", {}, 0}, {"Y", {}, 0}, {"W", {}, 0}});
  EXPECT_FALSE(SetMaskFromSliceLibrary(lib.get(), zero.get(), 1, err));
  EXPECT_EQ(err, "Could not reduce[SetMaskFromSliceLibrary]");
  PHeadRec str = Make1C("S", "Set S", {"a"});
  EXPECT_FALSE(SetMaskFromSliceLibrary(lib.get(), str.get(), 1, err));
  EXPECT_EQ(err, "Expected RE header[SetMaskFromSliceLibrary]");
}

}  // namespace

}  // namespace KX_TEST_FILE

/*
 * Checks a red-black tree with string keys, where InsertKeyInRBTree returns 1 for a new key, 2 for
 * one already present and 0 when it refuses. The real root hangs to the right of a head node, and
 * the node Z stands for each absent child and for a failed search. ExpectValid tests the
 * structure, Walked the order of the keys, and the tests combine both. InitRBTree has to come
 * before use, and again after FreeRBTree.
 */
#include "foundations/baltree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace KX_TEST_FILE {

using namespace kx;

namespace {

// Checks the red-black invariants below n; returns the black height, or -1.
int BlackHeight(const RBTree& t, RBNode* n, int depth, int& maxDepth) {
  if (n == t.Z) {
    maxDepth = std::max(maxDepth, depth);
    return 1;
  }
  // Z is black, so a red node with no children passes.
  if (n->Red && (n->Left->Red || n->Right->Red)) return -1;
  if (n->Left != t.Z && !(n->Left->Key < n->Key)) return -1;
  if (n->Right != t.Z && !(n->Key < n->Right->Key)) return -1;
  int l = BlackHeight(t, n->Left, depth + 1, maxDepth);
  int r = BlackHeight(t, n->Right, depth + 1, maxDepth);
  // A -1 from either side is handed up, so one broken node anywhere makes the result for the root
  // -1.
  if (l < 0 || r < 0 || l != r) return -1;
  // Red nodes add nothing; both sides must agree on the number of black ones.
  return l + (n->Red ? 0 : 1);
}

void ExpectValid(const RBTree& t) {
  ASSERT_NE(t.Head, nullptr);
  RBNode* root = t.Head->Right;
  EXPECT_FALSE(root->Red);
  EXPECT_FALSE(t.Z->Red);
  EXPECT_EQ(t.Z->Left, t.Z);
  EXPECT_EQ(t.Z->Right, t.Z);
  int maxDepth = 0;
  EXPECT_GT(BlackHeight(t, root, 0, maxDepth), 0);
  if (t.Count > 0) {
    // Bounds the longest path: for 100000 keys the limit is 2 * 16.6 + 1, about 34 levels, where a
    // plain tree filled in ascending order would be 100000 deep.
    EXPECT_LE(maxDepth, 2 * std::log2(static_cast<double>(t.Count) + 1) + 1);
  }
}

std::vector<std::string> Walked(const RBTree& t) {
  std::vector<std::string> keys;
  WalkRBTree(t, [&](RBNode* n) { keys.push_back(n->Key); });
  return keys;
}

TEST(BalTree, EmptyTreeFirstInsertAndDuplicate) {
  RBTree t;
  InitRBTree(t);
  RBNode* n = nullptr;
  EXPECT_FALSE(FindKeyInRBTree(t, "x", n));
  // A failed search sets the node to Z, not to null.
  EXPECT_EQ(n, t.Z);

  RBNode* first = nullptr;
  EXPECT_EQ(InsertKeyInRBTree(t, "x", first), 1);
  EXPECT_EQ(t.Count, 1);
  EXPECT_EQ(t.Head->Right, first);
  EXPECT_FALSE(first->Red);
  EXPECT_EQ(first->Value, 0);
  first->Value = 42;

  RBNode* again = nullptr;
  EXPECT_EQ(InsertKeyInRBTree(t, "x", again), 2);
  // A duplicate gives back the node already there with its value untouched, so a caller can insert
  // first and then look at the result to see whether the value is new.
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->Value, 42);
  EXPECT_EQ(t.Count, 1);
  ASSERT_TRUE(FindKeyInRBTree(t, "x", n));
  EXPECT_EQ(n, first);
}

TEST(BalTree, EmptyKeyIsRefusedAndNeverFound) {
  RBTree t;
  InitRBTree(t);
  RBNode* n = nullptr;
  EXPECT_EQ(InsertKeyInRBTree(t, "", n), 0);
  EXPECT_EQ(n, t.Z);
  EXPECT_EQ(t.Count, 0);
  EXPECT_FALSE(FindKeyInRBTree(t, "", n));
  EXPECT_EQ(n, t.Z);
  EXPECT_EQ(InsertKeyInRBTree(t, "a", n), 1);
  EXPECT_FALSE(FindKeyInRBTree(t, "", n));  // the head's empty key is no entry
}

TEST(BalTree, OrderIsUnsignedBytewiseAndCaseSensitive) {
  RBTree t;
  InitRBTree(t);
  RBNode* n;
  for (const char* k : {"B", "a", "AB", "\xE9t\xE9", "A", "ab"}) InsertKeyInRBTree(t, k, n);
  // The byte 0xE9 is 233 unsigned and sorts after "a", which is 97; as a signed char it would be
  // -23 and come first. Capitals sort before small letters.
  EXPECT_EQ(Walked(t), (std::vector<std::string>{"A", "AB", "B", "a", "ab", "\xE9t\xE9"}));
  ExpectValid(t);
}

TEST(BalTree, AscendingInsertsStayBalanced) {
  RBTree t;
  InitRBTree(t);
  std::vector<std::string> keys;
  for (int i = 1; i <= 100000; ++i) {
    char buf[16];
    // The zero padding makes byte order equal numeric order, so keys is already sorted as the walk
    // must return it; without it "k10" would come before "k2".
    std::snprintf(buf, sizeof buf, "k%07d", i);
    keys.emplace_back(buf);
    RBNode* n;
    ASSERT_EQ(InsertKeyInRBTree(t, keys.back(), n), 1);
    n->Value = i;
  }
  EXPECT_EQ(t.Count, 100000);
  ExpectValid(t);
  EXPECT_EQ(Walked(t), keys);
  RBNode* n;
  ASSERT_TRUE(FindKeyInRBTree(t, "k0054321", n));
  EXPECT_EQ(n->Value, 54321);
  EXPECT_FALSE(FindKeyInRBTree(t, "k0100001", n));
}

TEST(BalTree, RandomInsertsKeepInvariantsAtEveryStep) {
  std::mt19937 rng(7);
  RBTree t;
  InitRBTree(t);
  std::vector<std::string> seen;
  for (int i = 0; i < 3000; ++i) {
    // 3000 draws from 1500 values produce many duplicates, and the fixed seed repeats the same
    // sequence on each run.
    std::string k = std::to_string(rng() % 1500);
    RBNode* n;
    bool present = std::find(seen.begin(), seen.end(), k) != seen.end();
    ASSERT_EQ(InsertKeyInRBTree(t, k, n), present ? 2 : 1);
    if (!present) seen.push_back(k);
    if (i % 97 == 0) ExpectValid(t);
  }
  ExpectValid(t);
  // Sorted as strings, so "10" comes before "9", just as in the tree.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(Walked(t), seen);
  EXPECT_EQ(t.Count, static_cast<int>(seen.size()));
}

TEST(BalTree, FreeTwiceAndUseAfterFree) {
  RBTree t;
  InitRBTree(t);
  RBNode* n;
  InsertKeyInRBTree(t, "a", n);
  InsertKeyInRBTree(t, "b", n);
  FreeRBTree(t);
  EXPECT_EQ(t.Head, nullptr);
  // The count survives freeing, so it does not tell whether the tree is usable; the null head
  // does.
  EXPECT_EQ(t.Count, 2);
  FreeRBTree(t);
  EXPECT_EQ(t.Head, nullptr);
  EXPECT_FALSE(FindKeyInRBTree(t, "a", n));
  // A freed tree refuses inserts with 0 until it is initialised again.
  EXPECT_EQ(InsertKeyInRBTree(t, "a", n), 0);
  EXPECT_TRUE(Walked(t).empty());
  // Initialising again gives a usable empty tree.
  InitRBTree(t);
  EXPECT_EQ(t.Count, 0);
  EXPECT_EQ(InsertKeyInRBTree(t, "a", n), 1);
  // Initialising a tree that holds nodes drops them without leaking.
  InitRBTree(t);
  EXPECT_FALSE(FindKeyInRBTree(t, "a", n));
}

TEST(BalTree, MovedTreeKeepsItsNodes) {
  RBTree a;
  InitRBTree(a);
  RBNode* n;
  InsertKeyInRBTree(a, "q", n);
  RBTree b = std::move(a);
  // Moving hands the nodes over and leaves the source as it would be after freeing, with a null
  // head.
  EXPECT_EQ(a.Head, nullptr);
  EXPECT_TRUE(FindKeyInRBTree(b, "q", n));
}

}  // namespace

}  // namespace KX_TEST_FILE

// Balanced (top-down red-black) search tree of text keys, one value slot each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kx {

struct RBNode {
  std::string Key;
  // Integer (typically an index into the owner's table) or a pointer; the tree
  // sets it to 0 at insertion and never looks at it again.
  std::intptr_t Value = 0;
  RBNode* Left = nullptr;
  RBNode* Right = nullptr;
  bool Red = false;
};

// Keys are unique and non-empty; they order byte by byte as unsigned values.
// The tree owns its nodes; the destructor frees whatever is still held.
struct RBTree {
  RBNode* Head = nullptr;  // empty key; its right link is the root
  RBNode* Z = nullptr;     // shared sentinel for every empty child
  std::int32_t Count = 0;

  RBTree() = default;
  ~RBTree();
  RBTree(RBTree&& other) noexcept;
  RBTree& operator=(RBTree&& other) noexcept;
  RBTree(const RBTree&) = delete;
  RBTree& operator=(const RBTree&) = delete;
};

// Makes an empty tree; nodes still held are freed first rather than lost.
void InitRBTree(RBTree& tree);
// True and the node holding key; false with node = Z (nil for a freed tree).
// An empty key is never found.
bool FindKeyInRBTree(RBTree& tree, std::string_view key, RBNode*& node);
// 1 with the new node, 2 with the node already holding key (tree unchanged),
// 0 with node = Z for a refused key (empty) or a tree not initialised.
int InsertKeyInRBTree(RBTree& tree, std::string_view key, RBNode*& node);
// Calls visit for every node in ascending key order.
void WalkRBTree(const RBTree& tree, const std::function<void(RBNode*)>& visit);
// Releases every node, Z and Head; Head becomes nil; Count is left alone.
void FreeRBTree(RBTree& tree);

}  // namespace kx

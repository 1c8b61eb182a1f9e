#include "baltree.h"

#include <utility>

namespace kx {

namespace {

inline bool Less(std::string_view a, std::string_view b) { return a < b; }

// Single rotation of y's child on the key's side; returns the node that takes
// that child's place.
RBNode* Rotate(std::string_view key, RBNode* y) {
  RBNode* c = Less(key, y->Key) ? y->Left : y->Right;
  RBNode* gc;
  if (Less(key, c->Key)) {
    gc = c->Left;
    c->Left = gc->Right;
    gc->Right = c;
  } else {
    gc = c->Right;
    c->Right = gc->Left;
    gc->Left = c;
  }
  if (Less(key, y->Key))
    y->Left = gc;
  else
    y->Right = gc;
  return gc;
}

struct Inserter {
  RBTree& t;
  std::string_view key;
  RBNode* x;
  RBNode* p;
  RBNode* g;
  RBNode* gg;

  void Split() {
    x->Red = true;
    x->Left->Red = false;
    x->Right->Red = false;
    if (p->Red) {
      g->Red = true;
      if (Less(key, g->Key) != Less(key, p->Key)) p = Rotate(key, g);
      x = Rotate(key, gg);
      x->Red = false;
    }
    t.Head->Right->Red = false;
  }
};

void WalkFrom(RBNode* n, RBNode* z, const std::function<void(RBNode*)>& visit) {
  if (n == z) return;
  WalkFrom(n->Left, z, visit);
  visit(n);
  WalkFrom(n->Right, z, visit);
}

void FreeFrom(RBNode* n, RBNode* z) {
  if (n == z) return;
  FreeFrom(n->Left, z);
  FreeFrom(n->Right, z);
  delete n;
}

}  // namespace

RBTree::~RBTree() { FreeRBTree(*this); }

RBTree::RBTree(RBTree&& other) noexcept
    : Head(std::exchange(other.Head, nullptr)),
      Z(std::exchange(other.Z, nullptr)),
      Count(std::exchange(other.Count, 0)) {}

RBTree& RBTree::operator=(RBTree&& other) noexcept {
  if (this != &other) {
    FreeRBTree(*this);
    Head = std::exchange(other.Head, nullptr);
    Z = std::exchange(other.Z, nullptr);
    Count = std::exchange(other.Count, 0);
  }
  return *this;
}

void InitRBTree(RBTree& tree) {
  FreeRBTree(tree);
  tree.Count = 0;
  tree.Z = new RBNode;
  tree.Z->Left = tree.Z;
  tree.Z->Right = tree.Z;
  tree.Head = new RBNode;
  tree.Head->Left = tree.Z;
  tree.Head->Right = tree.Z;
}

bool FindKeyInRBTree(RBTree& tree, std::string_view key, RBNode*& node) {
  node = tree.Z;
  if (!tree.Head || key.empty()) return false;
  RBNode* x = tree.Head->Right;
  while (x != tree.Z) {
    if (key == x->Key) {
      node = x;
      return true;
    }
    x = Less(key, x->Key) ? x->Left : x->Right;
  }
  return false;
}

int InsertKeyInRBTree(RBTree& tree, std::string_view key, RBNode*& node) {
  node = tree.Z;
  if (!tree.Head || key.empty()) return 0;
  Inserter in{tree, key, tree.Head, tree.Head, tree.Head, tree.Head};
  do {
    in.gg = in.g;
    in.g = in.p;
    in.p = in.x;
    if (key == in.x->Key) {
      node = in.x;
      return 2;
    }
    in.x = Less(key, in.x->Key) ? in.x->Left : in.x->Right;
    if (in.x->Left->Red && in.x->Right->Red) in.Split();
  } while (in.x != tree.Z);

  ++tree.Count;
  RBNode* n = new RBNode;
  n->Key = std::string(key);
  n->Left = tree.Z;
  n->Right = tree.Z;
  if (Less(key, in.p->Key))
    in.p->Left = n;
  else
    in.p->Right = n;
  in.x = n;
  in.Split();
  node = n;
  return 1;
}

void WalkRBTree(const RBTree& tree, const std::function<void(RBNode*)>& visit) {
  if (!tree.Head) return;
  WalkFrom(tree.Head->Right, tree.Z, visit);
}

void FreeRBTree(RBTree& tree) {
  if (!tree.Head) return;
  FreeFrom(tree.Head->Right, tree.Z);
  delete tree.Z;
  delete tree.Head;
  tree.Z = nullptr;
  tree.Head = nullptr;
}

}  // namespace kx

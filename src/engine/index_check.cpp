// The index tree's invariant checker (see CheckIndexTree in index.h): a walk
// of every node in key order with an explicit stack, each node copied out of
// the cache so that a whole path can be held at once. It reads only.
#include <cstring>
#include <string>
#include <vector>

#include "engine/index.h"
#include "engine/pool.h"
#include "engine/status.h"

namespace engine {

namespace {

using ndx::NodeLayout;

struct Frame {
  std::uint32_t block = 0;
  std::uint8_t bytes[ndx::kBlockSize] = {};
  int count = 0;
  bool leaf = true;
  int next = 0;  // the next child to visit
  int level = 1;
};

// Compares two stored keys (and, when the keys are equal, nothing else).
int CompareStored(const NodeLayout& l, const std::uint8_t* a, const std::uint8_t* b) {
  if (l.numeric) {
    const double x = ndx::LoadNumber(a);
    const double y = ndx::LoadNumber(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  return std::memcmp(a, b, static_cast<std::size_t>(l.keyLength));
}

struct Walk {
  NodeLayout layout;
  ndx::Header header;
  std::vector<bool> seen;
  std::vector<Frame> stack;
  std::uint8_t lastKey[ndx::kMaxKeyLength + 3] = {};
  std::uint32_t lastRecno = 0;
  bool haveLast = false;
  std::string problem;
};

std::int16_t Fail(Walk& w, std::uint32_t block, const std::string& what) {
  w.problem = "node " + std::to_string(block) + ": " + what;
  return kNotNdx;
}

std::int16_t PushNode(std::int16_t handle, Walk& w, std::uint32_t block, int level, std::uint32_t parent) {
  if (block == 0 || block >= w.header.nextFree) {
    return Fail(w, parent, "child " + std::to_string(block) + " outside the file");
  }
  if (w.seen[block]) return Fail(w, parent, "child " + std::to_string(block) + " reached twice");
  w.seen[block] = true;
  std::uint8_t* data = nullptr;
  const std::int16_t code = pool::ReadBlock(handle, block, data);
  if (code != kOk) return code;
  Frame& f = w.stack.emplace_back();
  f.block = block;
  f.level = level;
  std::memcpy(f.bytes, data, ndx::kBlockSize);
  f.count = ndx::KeyCount(f.bytes);
  f.leaf = ndx::IsLeaf(w.layout, f.bytes);
  const int max = f.leaf ? w.layout.leafMax : w.layout.interiorMax;
  if (f.count > max) return Fail(w, block, "holds " + std::to_string(f.count) + " keys");
  if (f.count == 0 && block != w.header.root) return Fail(w, block, "is empty");
  return kOk;
}

// Checks a leaf's keys against the previous key in key order.
std::int16_t CheckLeaf(Walk& w, const Frame& f, TreeShape& shape) {
  for (int i = 0; i < f.count; ++i) {
    const std::uint8_t* key = ndx::KeyAt(w.layout, f.bytes, i);
    if (w.haveLast && CompareStored(w.layout, w.lastKey, key) > 0) {
      return Fail(w, f.block, "key " + std::to_string(i) + " below the key before it");
    }
    std::memcpy(w.lastKey, key, static_cast<std::size_t>(w.layout.keyLength));
    w.lastRecno = ndx::RecordAt(w.layout, f.bytes, i);
    w.haveLast = true;
  }
  shape.entries += static_cast<std::uint32_t>(f.count);
  if (f.level > shape.levels) shape.levels = f.level;
  return kOk;
}

// The separator of entry i equals the highest key of the subtree just walked.
std::int16_t CheckSeparator(Walk& w, const Frame& f, int i) {
  const std::uint8_t* key = ndx::KeyAt(w.layout, f.bytes, i);
  if (!w.haveLast || CompareStored(w.layout, w.lastKey, key) != 0 ||
      ndx::RecordAt(w.layout, f.bytes, i) != w.lastRecno) {
    return Fail(w, f.block, "separator " + std::to_string(i) + " is not the highest key below it");
  }
  return kOk;
}

}  // namespace

std::int16_t CheckIndexTree(std::int16_t handle, std::string& problem, TreeShape& shape) {
  Walk w;
  shape = TreeShape{};
  std::int16_t code = ndx::OpenIndexGeometry(handle, w.header, w.layout);
  if (code != kOk) return code;
  w.seen.assign(w.header.nextFree, false);
  code = PushNode(handle, w, w.header.root, 1, 0);
  while (code == kOk && !w.stack.empty()) {
    Frame& f = w.stack.back();
    if (f.next == 0) ++shape.nodes;
    if (f.leaf) {
      code = CheckLeaf(w, f, shape);
      w.stack.pop_back();
      continue;
    }
    if (f.next > 0 && f.next - 1 < f.count) code = CheckSeparator(w, f, f.next - 1);
    if (code != kOk) break;
    if (f.next > f.count) {
      w.stack.pop_back();
      continue;
    }
    const std::uint32_t child = ndx::ChildAt(w.layout, f.bytes, f.next);
    const int level = f.level + 1;
    const std::uint32_t block = f.block;
    ++f.next;
    code = PushNode(handle, w, child, level, block);  // may move the stack: f is not used after this
  }
  problem = w.problem;
  return code;
}

}  // namespace engine

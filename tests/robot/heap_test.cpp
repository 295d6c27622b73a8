#include "robot/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

using THeapII = THeap<int, int>;

// Every record sits where the position table says, and no record has a smaller key than its
// parent.
void ExpectConsistent(const THeapII& heap) {
  const auto& recs = heap.Records();
  for (size_t s = 0; s < recs.size(); ++s) {
    EXPECT_EQ(heap.Slots()[size_t(recs[s].value)], int(s)) << "slot " << s;
    if (s > 0) {
      EXPECT_LE(recs[(s - 1) / 2].key, recs[s].key) << "slot " << s;
    }
  }
}

std::vector<int> PopAll(THeapII& heap) {
  std::vector<int> order;
  while (!heap.Empty()) order.push_back(heap.Pop().value);
  return order;
}

struct TTieCase {
  const char* what;
  std::vector<std::pair<int, int>> updates;  // (index, key) in this order
  std::vector<int> popOrder;
};

TEST(HeapTest, EqualKeysFollowTheTieRules) {
  const std::vector<TTieCase> cases = {
      // Inserted below an equal parent, a record stays there.
      {"no rise past an equal parent", {{1, 5}, {2, 5}, {3, 5}}, {1, 3, 2}},
      // After the root leaves, the last record (3) sinks from the root.  Its children have equal
      // keys and the left one comes up first, whichever index it has.
      {"left child on equal keys", {{0, 1}, {5, 2}, {6, 2}, {3, 3}}, {0, 5, 6, 3}},
      {"left child on equal keys, other names", {{0, 1}, {6, 2}, {5, 2}, {3, 3}}, {0, 6, 5, 3}},
      // The last record (2) moves to the root and does not sink below a child of equal key, so
      // it leaves before the record (1) that was inserted first.
      {"no sinking below an equal child", {{0, 1}, {1, 2}, {2, 2}}, {0, 2, 1}},
      // Raising a key: the record sinks only below strictly smaller children.
      {"raised key stops above an equal child", {{0, 1}, {1, 4}, {2, 6}, {0, 4}}, {0, 1, 2}},
  };
  for (const TTieCase& c : cases) {
    THeapII heap(10);
    for (const auto& u : c.updates) heap.Update(u.first, u.second);
    ExpectConsistent(heap);
    EXPECT_EQ(PopAll(heap), c.popOrder) << c.what;
  }
}

TEST(HeapTest, UpdateWithTheSameKeyChangesNothing) {
  THeapII heap(8);
  for (int i = 0; i < 8; ++i) heap.Update(i, (i * 5) % 3);
  const auto recs = heap.Records();
  const auto slots = heap.Slots();
  for (int i = 0; i < 8; ++i) {
    heap.Update(i, (i * 5) % 3);
    ASSERT_EQ(heap.Slots(), slots) << "index " << i;
    for (size_t s = 0; s < recs.size(); ++s) {
      EXPECT_EQ(heap.Records()[s].key, recs[s].key);
      EXPECT_EQ(heap.Records()[s].value, recs[s].value);
    }
  }
}

TEST(HeapTest, LoweredKeyRisesPastGreaterAncestorsOnly) {
  // Slots 7, 3, 1, 0 form a chain with keys 8, 4, 2, 1.  Lowering slot 7's key to 2 lifts it past
  // the 4 but not past the equal 2; lowering it to 1 lifts it past the 2 but not past the root.
  THeapII heap(16);
  for (int i = 0; i < 8; ++i) heap.Update(i, 1 + i);  // keys 1..8 in slots 0..7
  const int deep = heap.Records()[7].value;
  const int equalAncestor = heap.Records()[1].value;
  const int ancestorKey = heap.Records()[1].key;
  heap.Update(deep, ancestorKey);
  ExpectConsistent(heap);
  EXPECT_EQ(heap.Slots()[size_t(deep)], 3);
  EXPECT_EQ(heap.Slots()[size_t(equalAncestor)], 1);
  heap.Update(deep, ancestorKey - 1);
  EXPECT_EQ(heap.Slots()[size_t(deep)], 1);
  EXPECT_EQ(heap.Slots()[size_t(equalAncestor)], 3);
}

TEST(HeapTest, PopOfTheOnlyRecordEmptiesTheHeap) {
  THeapII heap(3);
  EXPECT_TRUE(heap.Empty());
  heap.Update(2, 9);
  EXPECT_FALSE(heap.Empty());
  const THeapII::TRec rec = heap.Pop();
  EXPECT_EQ(rec.key, 9);
  EXPECT_EQ(rec.value, 2);
  EXPECT_TRUE(heap.Empty());
}

TEST(HeapTest, ResetKeepsTheTableForTheSameSize) {
  THeapII heap(0);
  heap.Reset(6);
  EXPECT_EQ(heap.IndexSpace(), 6);
  for (int i = 0; i < 6; ++i) heap.Update(i, i);
  heap.Pop();
  const int* const table = heap.Slots().data();
  heap.Reset(6);
  EXPECT_EQ(heap.Slots().data(), table);
  EXPECT_EQ(heap.Slots(), std::vector<int>(6, -1));
  EXPECT_TRUE(heap.Empty());

  heap.Reset(9);
  EXPECT_EQ(heap.IndexSpace(), 9);
  EXPECT_EQ(heap.Slots(), std::vector<int>(9, -1));
}

TEST(HeapTest, ForgetEmptiesLikeReset) {
  THeapII heap(6);
  std::vector<int> inserted = {4, 1, 5};
  for (const int i : inserted) heap.Update(i, 10 - i);
  heap.Pop();
  heap.Forget(inserted);
  EXPECT_TRUE(heap.Empty());
  EXPECT_EQ(heap.Slots(), std::vector<int>(6, -1));
}

// Against a plain map from index to key: the popped keys never decrease, each is the least key
// left, and the table stays consistent through inserts, raises, lowerings and pops.
TEST(HeapTest, AgreesWithAPlainMapUnderRandomUse) {
  std::mt19937 gen(5);
  for (int round = 0; round < 50; ++round) {
    const int n = 1 + int(gen() % 60);
    THeapII heap(0);
    heap.Reset(n);
    std::map<int, int> keyOf;  // indices in the heap
    std::vector<bool> popped(size_t(n), false);
    for (int step = 0; step < 400; ++step) {
      if (gen() % 3 == 0 && !keyOf.empty()) {
        const THeapII::TRec rec = heap.Pop();
        int least = keyOf.begin()->second;
        for (const auto& kv : keyOf) least = std::min(least, kv.second);
        ASSERT_EQ(rec.key, least);
        ASSERT_EQ(keyOf.at(rec.value), rec.key);
        keyOf.erase(rec.value);
        popped[size_t(rec.value)] = true;
      } else {
        const int index = int(gen() % uint32_t(n));
        if (popped[size_t(index)]) continue;
        const int key = int(gen() % 20);
        heap.Update(index, key);
        keyOf[index] = key;
      }
      ASSERT_EQ(heap.Size(), int(keyOf.size()));
      ExpectConsistent(heap);
    }
  }
}

}  // namespace

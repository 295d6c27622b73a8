// An indexed binary min-heap over a fixed index space 0 .. n-1: the priority queue of the robot's
// shortest-path search.
//
// Beside the heap array it keeps, for every index, the slot where that index sits, so that the
// priority of an index already in the heap is changed in place instead of adding a second record.
// The tie rules are part of the robot's behaviour, because the order in which records of equal
// priority leave the heap decides which of several equally cheap paths the robot walks:
//   - a record never rises past a parent with an equal key;
//   - a record never sinks below a child with an equal key;
//   - when sinking, the left child is taken when both children have equal keys.
#ifndef TAVRIK_ROBOT_HEAP_H
#define TAVRIK_ROBOT_HEAP_H

#include <algorithm>
#include <vector>

template <typename TKey, typename TValue>
class THeap {
 public:
  struct TRec {
    TKey key;      // priority; smaller comes out first
    TValue value;  // the index this record stands for
  };

  // An empty heap over the indices 0 .. n-1.
  explicit THeap(int n = 0) : slotOf(size_t(n), -1), nIndices(n) {}

  // Empties the heap and forgets every index.  The position table is kept (and only refilled)
  // when n equals the current size, and replaced otherwise.
  void Reset(int n) {
    if (n != nIndices) {
      nIndices = n;
      slotOf = std::vector<int>(size_t(n), -1);
    }
    std::fill(slotOf.begin(), slotOf.end(), -1);
    recs.clear();
  }

  // Empties the heap as Reset(n) with the current n does, but touches only the listed entries
  // of the position table.  REQUIRES: every index inserted since the last Reset or Forget is
  // listed.
  void Forget(const std::vector<TValue>& inserted) {
    for (const TValue index : inserted) slotOf[size_t(index)] = -1;
    recs.clear();
  }

  // Inserts "index" with priority "key", or changes the priority of "index" already in the heap.
  // REQUIRES: 0 <= index < n, and "index" has not been popped since the last Reset.
  void Update(TValue index, TKey key) {
    int s = slotOf[size_t(index)];
    if (s < 0) {
      s = int(recs.size());
      recs.push_back(TRec{key, index});
      SiftUp(s);
      return;
    }
    const TKey old = recs[size_t(s)].key;
    recs[size_t(s)].key = key;
    if (key < old)
      SiftUp(s);
    else if (old < key)
      SiftDown(s);
  }

  bool Empty() const { return recs.empty(); }
  // The least key.  REQUIRES: ! Empty().
  TKey TopKey() const { return recs.front().key; }

  // Removes and returns the record with the least key.  The slot of the popped index is not
  // maintained.  REQUIRES: ! Empty().
  TRec Pop() {
    const TRec rec = recs.front();
    recs.front() = recs.back();
    recs.pop_back();
    if (!recs.empty()) SiftDown(0);
    return rec;
  }

  // Read-only views for tests and diagnostics.
  int Size() const { return int(recs.size()); }
  int IndexSpace() const { return nIndices; }
  const std::vector<TRec>& Records() const { return recs; }
  const std::vector<int>& Slots() const { return slotOf; }

 private:
  // Moves the record in slot s up past every parent with a strictly greater key; returns its
  // final slot.
  int SiftUp(int s) {
    const TRec r = recs[size_t(s)];
    while (s > 0) {
      const int p = (s - 1) / 2;
      if (recs[size_t(p)].key <= r.key) break;
      Place(s, recs[size_t(p)]);
      s = p;
    }
    Place(s, r);
    return s;
  }

  // Moves the record in slot s down below every child with a strictly smaller key, preferring
  // the left child on equal keys; returns its final slot.
  int SiftDown(int s) {
    const TRec r = recs[size_t(s)];
    const int n = int(recs.size());
    for (;;) {
      int c = 2 * s + 1;
      if (c >= n) break;
      if (c + 1 < n && recs[size_t(c + 1)].key < recs[size_t(c)].key) ++c;
      if (!(recs[size_t(c)].key < r.key)) break;
      Place(s, recs[size_t(c)]);
      s = c;
    }
    Place(s, r);
    return s;
  }

  void Place(int s, const TRec& r) {
    recs[size_t(s)] = r;
    slotOf[size_t(r.value)] = s;
  }

  std::vector<int> slotOf;  // slot of every index in recs; -1 when not inserted since Reset
  std::vector<TRec> recs;   // the heap array; the parent of slot s is (s - 1) / 2
  int nIndices;             // size of the index space
};

#endif  // TAVRIK_ROBOT_HEAP_H

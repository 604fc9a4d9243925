/*
 * Checks the array, list and map templates by running short sequences of operations and comparing
 * the whole contents after them. The helpers Items, Walk and Keys copy a container into a
 * std::vector in its own iteration order, so one comparison covers values, count and order. The
 * array tests also watch the data pointer to see when storage moves. The map tests pin the exact
 * iteration order, which follows from the bucket of each key and the time it was added.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/afxtempl.h"

namespace {

// Elements are widened to long long so that arrays of different integer types compare with the
// same kind of expected vector. String arrays take the non-template overload below.
template <class A>
std::vector<long long> Items(const A& a) {
  std::vector<long long> v;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) v.push_back(static_cast<long long>(a[i]));
  return v;
}

std::vector<std::string> Items(const CStringArray& a) {
  std::vector<std::string> v;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) v.emplace_back(a[i].GetString());
  return v;
}

// ---- arrays ----------------------------------------------------------------

TEST(CArrayOps, AddInsertRemove) {
  CDWordArray a;
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.Add(10), 0);
  EXPECT_EQ(a.Add(20), 1);
  a.InsertAt(1, 15);
  a.InsertAt(0, 5, 2);
  EXPECT_EQ(Items(a), (std::vector<long long>{5, 5, 10, 15, 20}));
  // With five elements, index 7 leaves a gap at 5 and 6; the gap is filled with zeros and the size
  // becomes 8.
  a.InsertAt(7, 99);  // beyond the end: grows with zeros first
  EXPECT_EQ(Items(a), (std::vector<long long>{5, 5, 10, 15, 20, 0, 0, 99}));
  // Takes out the two filler zeros, so 99 moves from index 7 to 5; the next call drops one of the
  // leading fives.
  a.RemoveAt(5, 2);
  a.RemoveAt(0);
  EXPECT_EQ(Items(a), (std::vector<long long>{5, 10, 15, 20, 99}));
  a.RemoveAt(3, 100);  // cut at the end
  EXPECT_EQ(Items(a), (std::vector<long long>{5, 10, 15}));
  // These four calls use indexes outside 0..2, and each must leave the three elements as they are.
  // The valid writes after them give 4, 9 and 15 + 1 = 16.
  a.RemoveAt(-1);
  a.RemoveAt(3);
  a.InsertAt(-1, 1);
  a.SetAt(3, 1);
  a.SetAt(0, 4);
  a[1] = 9;
  a.ElementAt(2) += 1;
  EXPECT_EQ(Items(a), (std::vector<long long>{4, 9, 16}));
  EXPECT_EQ(a.GetCount(), 3);
  EXPECT_EQ(a.GetUpperBound(), 2);
  EXPECT_EQ(a.GetData()[2], 16u);
  // Index 4 is one past the next free slot 3, so slot 3 is filled with zero and the size becomes
  // 5.
  a.SetAtGrow(4, 7);
  EXPECT_EQ(Items(a), (std::vector<long long>{4, 9, 16, 0, 7}));

  CDWordArray b;
  b.Add(1);
  a.Append(b);
  // The array overload inserts all of b's elements at the index; the 1 at the end of the result
  // comes from the Append before it.
  a.InsertAt(1, &b);
  EXPECT_EQ(Items(a), (std::vector<long long>{4, 1, 9, 16, 0, 7, 1}));
  a.Copy(b);
  EXPECT_EQ(Items(a), (std::vector<long long>{1}));
  // Source and target are the same array, so the count to copy has to be fixed before growing: one
  // element becomes two.
  a.Append(a);
  EXPECT_EQ(Items(a), (std::vector<long long>{1, 1}));
  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetData(), nullptr);
}

TEST(CArrayOps, NewElementsAreZeroedRecords) {
  struct Meld {
    int v[7];
  };
  CArray<Meld, const Meld&> melds;
  melds.SetSize(3);
  for (INT_PTR i = 0; i < 3; ++i)
    for (int k = 0; k < 7; ++k) EXPECT_EQ(melds[i].v[k], 0);
  Meld m{{1, 2, 3, 4, 5, 6, 7}};
  melds.Add(m);
  // Cuts off the added record and one zero record, so the next growth reuses slots 2 and 3; slot 3
  // held m, whose last value was 7.
  melds.SetSize(2);
  melds.SetSize(4);  // the regrown slots are zero again
  EXPECT_EQ(melds[3].v[6], 0);
  EXPECT_EQ(melds[2].v[0], 0);
}

TEST(CArrayOps, ObjectsSurviveGrowthAndShifts) {
  CStringArray a;
  a.Add("一");
  a.Add(CString("二"));
  // Growth may move the storage while the argument still refers into it, so the value must outlive
  // the move. 2 + 100 additions give 102 elements.
  for (int i = 0; i < 100; ++i) a.Add(a[0]);  // the argument lives in the array being grown
  EXPECT_EQ(a.GetSize(), 102);
  EXPECT_EQ(a[101], "一");
  // The argument is the very element being shifted: its value has to be taken before the shift.
  // The array then holds 104 elements, and the cut below keeps the first four.
  a.InsertAt(1, a[1], 2);
  a.RemoveAt(4, 1000);  // cut at the end
  EXPECT_EQ(Items(a), (std::vector<std::string>{"一", "二", "二", "二"}));
  a.SetAtGrow(5, a[0]);
  EXPECT_EQ(Items(a), (std::vector<std::string>{"一", "二", "二", "二", "", "一"}));
}

TEST(CArrayGrowth, ByteArrayGrowsGeometrically) {
  // A writer that grows the array run by run, as the codec's stream does.
  CByteArray a;
  int moves = 0;
  const BYTE* last = nullptr;
  INT_PTR pos = 0;
  for (int run = 0; run < 100000; ++run) {
    // Run lengths cycle through 1 to 7, so the 100000 runs write 399995 bytes in total.
    INT_PTR n = 1 + run % 7;
    a.SetSize(pos + n);
    for (INT_PTR k = 0; k < n; ++k) a[pos + k] = static_cast<BYTE>(pos + k);
    pos += n;
    // A changed data pointer counts as one reallocation; the first allocation is counted too,
    // since last starts as null.
    if (a.GetData() != last) ++moves, last = a.GetData();
  }
  EXPECT_EQ(a.GetSize(), pos);
  EXPECT_LT(moves, 50);  // logarithmic in the size, not linear
  // Sampling every 997th byte is enough to notice data lost in a move. The expected value is the
  // index modulo 256, as written above.
  for (INT_PTR i = 0; i < pos; i += 997) ASSERT_EQ(a[i], static_cast<BYTE>(i));
}

TEST(CArrayGrowth, ShrinkingKeepsDataAndStorage) {
  CByteArray a;
  for (int i = 0; i < 50; ++i) a.Add(static_cast<BYTE>(i));
  const BYTE* data = a.GetData();
  a.SetSize(10);
  EXPECT_EQ(a.GetSize(), 10);
  EXPECT_EQ(a.GetData(), data);
  EXPECT_EQ(a[9], 9);
  a.SetSize(30);  // regrowing within the storage adds zeros, moves nothing
  // The slots from 10 on still held 10, 11 and so on before the shrink, so a[10] being 0 shows
  // that regrowing clears them.
  EXPECT_EQ(a.GetData(), data);
  EXPECT_EQ(a[9], 9);
  EXPECT_EQ(a[10], 0);
  a.SetSize(-1);  // refused
  EXPECT_EQ(a.GetSize(), 30);
  a.FreeExtra();
  EXPECT_EQ(a.GetSize(), 30);
  EXPECT_EQ(a[9], 9);
}

TEST(CArrayGrowth, GrowByReservesAhead) {
  CPtrArray a;
  // The size stays 0; the second argument sets the growth step to 100, so the first Add makes room
  // for all 100 pointers and the pointer taken after it must not change.
  a.SetSize(0, 100);
  int x = 0;
  a.Add(&x);
  void** data = a.GetData();
  for (int i = 1; i < 100; ++i) a.Add(nullptr);
  EXPECT_EQ(a.GetData(), data);
  EXPECT_EQ(a[0], &x);
  EXPECT_EQ(a.GetSize(), 100);
}

TEST(CArrayDeath, OutOfRangeReferenceAborts) {
  CDWordArray a;
  a.Add(1);
  // The message names the valid range, which is 0..0 for a single element. The abort happens in a
  // forked child, so the test itself goes on.
  EXPECT_DEATH((void)a[1], "CArray: index 1 outside 0..0");
  EXPECT_DEATH((void)a.GetAt(-1), "CArray");
}

// ---- lists -----------------------------------------------------------------

std::vector<std::string> Walk(const CStringList& l) {
  std::vector<std::string> v;
  // GetNext returns the element at p and moves p on; p becomes null after the tail, which ends the
  // loop.
  for (POSITION p = l.GetHeadPosition(); p;) v.emplace_back(l.GetNext(p).GetString());
  return v;
}

TEST(CListOps, StringList) {
  CStringList l;
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.GetHeadPosition(), nullptr);
  EXPECT_EQ(l.RemoveHead(), "");  // empty: a default element
  l.AddTail("b.wav");
  l.AddTail(CString("c.wav"));
  l.AddHead("a.wav");
  EXPECT_EQ(Walk(l), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
  EXPECT_EQ(l.GetCount(), 3);
  EXPECT_EQ(l.GetHead(), "a.wav");
  EXPECT_EQ(l.GetTail(), "c.wav");

  POSITION b = l.Find("b.wav");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(l.GetAt(b), "b.wav");
  // A search with a start position begins after it, so the match at b itself is not found again.
  EXPECT_EQ(l.Find("b.wav", b), nullptr);
  EXPECT_EQ(l.Find("B.WAV"), nullptr);  // exact match only
  // Position b stays valid through both insertions and the SetAt, and still names the same node
  // when it is removed.
  l.InsertBefore(b, "ab");
  l.InsertAfter(b, "bc");
  l.SetAt(b, "B");
  EXPECT_EQ(Walk(l), (std::vector<std::string>{"a.wav", "ab", "B", "bc", "c.wav"}));
  l.RemoveAt(b);
  l.RemoveAt(l.GetTailPosition());
  l.RemoveAt(l.GetHeadPosition());
  EXPECT_EQ(Walk(l), (std::vector<std::string>{"ab", "bc"}));
  EXPECT_EQ(l.GetAt(l.FindIndex(1)), "bc");
  EXPECT_EQ(l.FindIndex(2), nullptr);

  POSITION p = l.GetTailPosition();
  EXPECT_EQ(l.GetPrev(p), "bc");
  EXPECT_EQ(l.GetPrev(p), "ab");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(l.RemoveHead(), "ab");
  EXPECT_EQ(l.RemoveTail(), "bc");
  EXPECT_TRUE(l.IsEmpty());
  l.AddTail("x");
  l.RemoveAll();
  EXPECT_EQ(l.GetCount(), 0);
  EXPECT_EQ(l.GetTailPosition(), nullptr);
}

TEST(CListOps, PtrListRemovingWhileWalking) {
  int jobs[5] = {};
  CPtrList l(10);
  for (int& j : jobs) l.AddTail(&j);
  // Remove every other job while walking: the position moves on first.
  int i = 0;
  for (POSITION p = l.GetHeadPosition(); p; ++i) {
    POSITION here = p;
    // Must come before RemoveAt: the removed node can no longer lead to its successor. Indexes 0,
    // 2 and 4 go, leaving jobs[1] and jobs[3].
    l.GetNext(p);
    if (i % 2 == 0) l.RemoveAt(here);
  }
  EXPECT_EQ(l.GetCount(), 2);
  EXPECT_EQ(l.GetHead(), &jobs[1]);
  EXPECT_EQ(l.GetTail(), &jobs[3]);
  EXPECT_EQ(l.Find(&jobs[0]), nullptr);
  EXPECT_NE(l.Find(&jobs[3]), nullptr);
  EXPECT_EQ(l.RemoveHead(), &jobs[1]);
  EXPECT_EQ(l.RemoveHead(), &jobs[3]);
  EXPECT_EQ(l.RemoveHead(), nullptr);
}

// ---- maps ------------------------------------------------------------------

template <class M, class K, class V>
std::vector<K> Keys(const M& m) {
  // K and V cannot be deduced from M, so callers name them; both need a default constructor
  // because GetNextAssoc fills them by reference.
  std::vector<K> v;
  K k;
  V value;
  for (POSITION p = m.GetStartPosition(); p;) {
    m.GetNextAssoc(p, k, value);
    v.push_back(k);
  }
  return v;
}

TEST(CMapOrder, SkinIndexesComeOutNewestFirst) {
  // The skin list: indexes 0-15 in a 17-bucket table all hash to bucket 0.
  CMap<int, int, CString, LPCTSTR> skins(10);
  skins.InitHashTable(17);
  for (int i = 0; i < 16; ++i) {
    CString path;
    path.Format("skins\\%d\\skin.ini", i);
    skins.SetAt(i, path);
  }
  std::vector<int> want;
  // A new entry goes to the front of its bucket, so keys added as 0 to 15 come out as 15 to 0.
  for (int i = 15; i >= 0; --i) want.push_back(i);
  EXPECT_EQ((Keys<decltype(skins), int, CString>(skins)), want);

  CString path;
  ASSERT_TRUE(skins.Lookup(7, path));
  EXPECT_EQ(path, "skins\\7\\skin.ini");
}

TEST(CMapOrder, BucketsAscendingNewestFirstWithin) {
  CMap<int, int, int, int> m;
  EXPECT_EQ(m.GetHashTableSize(), 17u);  // MFC's default
  // bucket = ((UINT)key >> 4) mod 17: 0, 1, 272 -> 0; 16 -> 1; 48 -> 3;
  // -16 -> 0x0FFFFFFF mod 17 = 15.
  for (int k : {0, 16, 1, 272, 48, -16}) m[k] = k * 2;
  EXPECT_EQ((Keys<decltype(m), int, int>(m)), (std::vector<int>{272, 1, 0, 16, 48, -16}));
  m.SetAt(1, 5);  // replacing a value keeps the entry's place
  EXPECT_EQ((Keys<decltype(m), int, int>(m)), (std::vector<int>{272, 1, 0, 16, 48, -16}));
  EXPECT_TRUE(m.RemoveKey(1));
  m[1] = 6;  // re-added: newest in its bucket again
  EXPECT_EQ((Keys<decltype(m), int, int>(m)), (std::vector<int>{1, 272, 0, 16, 48, -16}));

  CMap<int, int, int, int> other;
  other.InitHashTable(5);
  // Key 80 gives 80 >> 4 = 5, and 5 mod 5 = 0, so it joins key 0 and, being newer, comes out
  // before it.
  for (int k : {0, 16, 32, 80}) other[k] = 0;  // buckets 0, 1, 2, 0
  EXPECT_EQ((Keys<decltype(other), int, int>(other)), (std::vector<int>{80, 0, 16, 32}));
}

TEST(CMapOps, LookupSetRemove) {
  struct Player {
    int id;
  };
  Player a{101}, b{202};
  CMap<int, int, Player*, Player*> players;
  EXPECT_EQ(players.GetStartPosition(), nullptr);
  // Starts as a valid pointer other than the expected one, so a miss that overwrote it would be
  // seen.
  Player* found = &b;
  EXPECT_FALSE(players.Lookup(101, found));
  EXPECT_EQ(found, &b);  // untouched on a miss
  players.SetAt(101, &a);
  players[202] = &b;
  EXPECT_EQ(players[303], nullptr);  // operator[] adds a null entry
  EXPECT_EQ(players.GetCount(), 3);
  ASSERT_TRUE(players.Lookup(101, found));
  EXPECT_EQ(found, &a);
  EXPECT_FALSE(players.RemoveKey(404));
  EXPECT_TRUE(players.RemoveKey(303));
  EXPECT_FALSE(players.RemoveKey(303));
  EXPECT_EQ(players.GetCount(), 2);

  // Removing the entry just handed out while iterating.
  int seen = 0;
  for (POSITION p = players.GetStartPosition(); p;) {
    int key;
    Player* value;
    players.GetNextAssoc(p, key, value);
    EXPECT_EQ(value->id, key);
    // p already stands at the following entry or is null, so removing the current one does not
    // disturb the walk.
    EXPECT_TRUE(players.RemoveKey(key));
    ++seen;
  }
  EXPECT_EQ(seen, 2);
  EXPECT_TRUE(players.IsEmpty());
  players[1] = &a;
  players.RemoveAll();
  EXPECT_EQ(players.GetCount(), 0);
  EXPECT_FALSE(players.Lookup(1, found));
}

TEST(CMapOps, InitHashTableOnlyWhileEmpty) {
  CMap<int, int, int, int> m;
  m[5] = 1;
  m.InitHashTable(3);  // refused: entries would land in the wrong buckets
  EXPECT_EQ(m.GetHashTableSize(), 17u);
  int v = 0;
  EXPECT_TRUE(m.Lookup(5, v));
  EXPECT_EQ(v, 1);
  m.RemoveAll();
  m.InitHashTable(0);  // refused: no buckets
  EXPECT_EQ(m.GetHashTableSize(), 17u);
  m.InitHashTable(3, FALSE);
  EXPECT_EQ(m.GetHashTableSize(), 3u);
  m[48] = 2;  // (48 >> 4) mod 3 = 0
  m[16] = 3;  // 1
  m[0] = 4;   // 0
  // Bucket 0 comes first with its newest key, 0, ahead of 48; key 16 follows from bucket 1.
  EXPECT_EQ((Keys<decltype(m), int, int>(m)), (std::vector<int>{0, 48, 16}));
}

TEST(CMapOps, PointerKeys) {
  int objs[4];
  CMap<void*, void*, int, int> m;
  // Neighbouring ints lie only a few bytes apart, so their addresses may share a bucket; a lookup
  // must still compare the full key.
  for (int i = 0; i < 4; ++i) m[&objs[i]] = i;
  for (int i = 0; i < 4; ++i) {
    int v = -1;
    ASSERT_TRUE(m.Lookup(&objs[i], v));
    EXPECT_EQ(v, i);
  }
}

}  // namespace

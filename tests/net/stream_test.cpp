/*
 * Checks the small stream classes and lock helpers by calling them directly: a reader over fixed
 * memory, a writer into a byte array, and a guard that holds a critical section for a scope.
 * Reader and writer each keep a position that moves with every call, so the expectations depend on
 * the calls before them.
 */
#include "net/vek_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

TEST(Streams, MemoryReader) {
  const char text[] = "abcdefghij";
  // The length 10 leaves out the closing NUL.
  CVekMemoryReader r(text, 10);
  char buf[8] = {};
  ULONG n = 99;
  EXPECT_EQ(r.Read(buf, 4, &n), S_OK);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(r.Read(buf, 8, &n), S_OK);  // only what is left
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(buf, 6), "efghij");
  // The end of the data is not an error: the result is S_OK with a count of 0.
  EXPECT_EQ(r.Read(buf, 8, &n), S_OK);
  EXPECT_EQ(n, 0u);
  CVekMemoryReader r2(text, 10);
  // Three bytes were consumed despite S_FALSE, which is why the next read yields 'd'.
  EXPECT_EQ(r2.Read(buf, 3, nullptr), S_FALSE);  // no count pointer: still read
  EXPECT_EQ(r2.Read(buf, 1, &n), S_OK);
  EXPECT_EQ(buf[0], 'd');
  EXPECT_EQ(r2.Write(text, 1, &n), E_ACCESSDENIED);
}

TEST(Streams, ByteArrayWriterGrowsAndOverwrites) {
  CByteArray a;
  CVekByteArrayWriter w(&a);
  ULONG n = 0;
  EXPECT_EQ(w.Write("hello", 5, &n), S_OK);
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(w.Write(" world", 6, &n), S_OK);
  ASSERT_EQ(a.GetSize(), 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.GetData()), 11), "hello world");
  // A writer starts at position 0 and writes over what the array holds,
  // growing it only for bytes beyond its end.
  CVekByteArrayWriter again(&a);
  EXPECT_EQ(again.Write("HE", 2, &n), S_OK);
  EXPECT_EQ(a.GetSize(), 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.GetData()), 11), "HEllo world");
  char buf[4];
  EXPECT_EQ(w.Read(buf, 1, &n), E_ACCESSDENIED);
}

TEST(Streams, QueryInterfaceAnswersOnlyTheStream) {
  CVekMemoryReader r("x", 1);
  void* p = nullptr;
  EXPECT_EQ(r.QueryInterface(IID_ISequentialStream, &p), S_OK);
  EXPECT_EQ(p, static_cast<ISequentialStream*>(&r));
  EXPECT_EQ(r.QueryInterface(IID_IUnknown, &p), E_NOINTERFACE);
  // The pointer still held the stream from the call before, so this shows that a refusal clears
  // it.
  EXPECT_EQ(p, nullptr);
  // Both calls return 1: the count does not move, and the object lives on the stack.
  EXPECT_EQ(r.AddRef(), 1u);
  EXPECT_EQ(r.Release(), 1u);
}

TEST(Streams, AutoLockLeavesOnException) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  try {
    CVekAutoLock lock(&cs);
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  // Another thread can take it, so the guard left it.
  bool taken = false;
  // A critical section lets its owning thread enter again, so trying from this thread would
  // succeed even if the guard still held it.
  std::thread t([&] {
    taken = TryEnterCriticalSection(&cs);
    if (taken) LeaveCriticalSection(&cs);
  });
  t.join();
  EXPECT_TRUE(taken);
  VekDeleteLock(&cs);
  VekDeleteLock(nullptr);
}

}  // namespace

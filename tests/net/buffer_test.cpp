/*
 * Pins down how CVekBuffer grows, shifts and gives up its bytes, mostly with short text so that a
 * wrong offset shows in the compared string. Capacity and size are checked apart: capacity starts
 * at zero, rises in steps of 1024 and stays, while size follows what is added and taken. Each test
 * builds its own buffers, so none depends on another.
 */
#include "net/vek_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Held(const CVekBuffer& b) {
  // A new buffer has a null data pointer, so an empty one gives an empty string without using it.
  return b.GetSize() ? std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize()) : std::string();
}

TEST(Buffer, NewAndReset) {
  CVekBuffer b;
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetCapacity(), 0u);
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.Reset(), 1024u);
  EXPECT_EQ(b.GetCapacity(), 1024u);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_NE(b.GetData(), nullptr);
}

TEST(Buffer, GrowsInWholeKiB) {
  std::vector<char> bytes(3000, 'x');
  struct {
    DWORD n;
    DWORD capacity;
  } cases[] = {{1, 1024}, {1024, 1024}, {1025, 2048}, {3000, 3072}};
  for (auto& c : cases) {
    CVekBuffer b;
    EXPECT_EQ(b.Append(bytes.data(), c.n), c.n);
    EXPECT_EQ(b.GetCapacity(), c.capacity) << c.n;
    EXPECT_EQ(b.GetSize(), c.n);
  }
  CVekBuffer b;
  // Reserve returns the new capacity when it grows and 0 when it does not: 5000 rounds up to 5 *
  // 1024 = 5120.
  EXPECT_EQ(b.Reserve(5000), 5120u);
  EXPECT_EQ(b.Reserve(100), 0u);  // never shrinks
  EXPECT_EQ(b.GetCapacity(), 5120u);
  EXPECT_EQ(b.EnsureCapacity(5120), 0u);
  EXPECT_EQ(b.EnsureCapacity(5121), 6144u);
}

TEST(Buffer, AppendPrependConsumeRead) {
  CVekBuffer b;
  b.Append("world", 5);
  b.Prepend("hello ", 6);
  b.Append("!", 1);
  EXPECT_EQ(Held(b), "hello world!");
  char out[8] = {};
  EXPECT_EQ(b.Read(out, 6), 6u);
  EXPECT_EQ(std::string(out, 6), "hello ");
  EXPECT_EQ(b.Consume(2), 2u);
  EXPECT_EQ(Held(b), "rld!");
  EXPECT_EQ(*b.GetData(1), 'l');
}

// Taking more than is held takes what is there; asking for more than the
// capacity takes nothing; the capacity never drops.
TEST(Buffer, ReadAndConsumeBounds) {
  CVekBuffer b;
  b.Append("abcdef", 6);
  char out[2048];
  // The limit is the capacity, not the size: 1025 is over 1024 and takes nothing, while 10 is only
  // over the six bytes held and takes those.
  EXPECT_EQ(b.Read(out, 1025), 0u);
  EXPECT_EQ(b.Consume(1025), 0u);
  EXPECT_EQ(b.GetSize(), 6u);
  EXPECT_EQ(b.Read(out, 10), 6u);
  EXPECT_EQ(std::string(out, 6), "abcdef");
  EXPECT_EQ(b.GetSize(), 0u);
  b.Append("xyz", 3);
  EXPECT_EQ(b.Consume(1024), 3u);
  EXPECT_EQ(b.GetCapacity(), 1024u);
}

TEST(Buffer, LargePrependKeepsContents) {
  CVekBuffer b;
  std::string tail(1500, 't'), head(1000, 'h');
  b.Append(tail.data(), static_cast<DWORD>(tail.size()));
  b.Prepend(head.data(), static_cast<DWORD>(head.size()));
  EXPECT_EQ(b.GetCapacity(), 3072u);
  EXPECT_EQ(Held(b), head + tail);
  b.Reset();
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetCapacity(), 3072u);
}

}  // namespace

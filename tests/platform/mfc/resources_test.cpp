// The built-in resource table: lookups by id and type, the menu templates in
// the standard binary form, icon groups, the default portrait, the sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/resources.h"
#include "platform/winmm/resources.h"
#include "platform/winmm/testing.h"
#include "platform/winmm/wav.h"
#include "platform/winmm/winmm.h"

namespace {

// A view into the resource table, not a copy, so nothing here frees it. A failed lookup is null
// data with size 0.
struct Found {
  const uint8_t* data;
  DWORD size;
};

// Runs find, load and lock against the program's own module. The size is asked of the HRSRC, not
// of the loaded handle. A missing resource comes back as {nullptr, 0}, so callers check before
// reading.
Found Get(LPCSTR name, LPCSTR type) {
  HMODULE m = GetModuleHandleA(nullptr);
  HRSRC r = FindResourceA(m, name, type);
  if (!r) return {nullptr, 0};
  return {static_cast<const uint8_t*>(LockResource(LoadResource(m, r))), SizeofResource(m, r)};
}

// Puts the little-endian word together byte by byte, so p needs no alignment: the bytes 41 E1 give
// 0xE141.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The high word is widened to unsigned before the shift; as a promoted int, a value from 0x8000 up
// would be shifted into the sign bit.
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

TEST(Resources, FoundByIdAndType) {
  HMODULE program = GetModuleHandleA(nullptr);
  // A second, valid module without these resources: its row must fail with a different error from
  // a wrong id in the program itself.
  HMODULE richEdit = LoadLibraryA("RICHED20.DLL");
  ASSERT_NE(richEdit, nullptr);
  // The rows tell three failures apart: the type exists but not the id, the type is unknown, and
  // the module has no such data. A null module means the program, and "#128" is the textual form
  // of id 128.
  struct Case {
    HMODULE module;
    LPCSTR name;
    LPCSTR type;
    DWORD error;  // 0: found
  } cases[] = {
      {program, MAKEINTRESOURCEA(130), RT_MENU, 0},
      {nullptr, MAKEINTRESOURCEA(131), RT_MENU, 0},
      {program, "#128", RT_MENU, 0},
      {program, MAKEINTRESOURCEA(29000), "sound", 0},
      {program, MAKEINTRESOURCEA(29108), "SOUND", 0},  // type names ignore case
      {program, MAKEINTRESOURCEA(29015), "Sound", 0},
      {program, MAKEINTRESOURCEA(162), RT_BITMAP, 0},
      {program, MAKEINTRESOURCEA(151), RT_GROUP_ICON, 0},
      {program, MAKEINTRESOURCEA(29016), "sound", ERROR_RESOURCE_NAME_NOT_FOUND},
      {program, MAKEINTRESOURCEA(29000), "WAVE", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {program, "playerlist", RT_MENU, ERROR_RESOURCE_NAME_NOT_FOUND},
      {program, MAKEINTRESOURCEA(130), RT_BITMAP, ERROR_RESOURCE_NAME_NOT_FOUND},
      {richEdit, MAKEINTRESOURCEA(130), RT_MENU, ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const Case& c : cases) {
    // An integer id travels in the pointer value itself, so it is printed as a number; reading it
    // as a string would dereference address 130, for example.
    SCOPED_TRACE(IS_INTRESOURCE(c.name) ? std::to_string(reinterpret_cast<uintptr_t>(c.name)) : c.name);
    // Cleared for each row, so that an error left by the row before cannot satisfy the check.
    SetLastError(0);
    HRSRC r = FindResourceA(c.module, c.name, c.type);
    if (c.error) {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_NE(r, nullptr);
    HGLOBAL g = LoadResource(c.module, r);
    const void* p = LockResource(g);
    ASSERT_NE(p, nullptr);
    EXPECT_GT(SizeofResource(c.module, r), 0u);
    // The same bytes every time: callers keep the pointer.
    EXPECT_EQ(LockResource(LoadResource(c.module, FindResourceA(c.module, c.name, c.type))), p);
  }
  FreeLibrary(richEdit);
}

// Walks a standard menu template into "flags:id:label" lines, with the
// nesting as indentation; fails on a template that runs past its size.
bool WalkMenu(const uint8_t* p, size_t size, std::vector<std::string>& out) {
  // The header is two words: a version, 0 for this format, and the count of extra header bytes to
  // skip before the first item.
  if (size < 4 || U16(p) != 0) return false;
  size_t at = 4 + U16(p + 2);
  int depth = 0;
  // A popup's own end mark is met before its children but counts only once they are finished, so
  // it is kept here until then.
  std::vector<bool> popupEnds;  // per open popup: was it its level's last item
  while (at < size) {
    if (at + 2 > size) return false;
    uint16_t flags = U16(p + at);
    at += 2;
    uint16_t id = 0;
    // Flag 0x10 marks a popup, which has no id word: its label follows the flags directly, and it
    // is listed with id 0.
    if (!(flags & 0x10)) {
      if (at + 2 > size) return false;
      id = U16(p + at);
      at += 2;
    }
    std::string label;
    for (;;) {
      if (at + 2 > size) return false;
      uint16_t c = U16(p + at);
      at += 2;
      if (!c) break;
      // Each UTF-16 unit outside ASCII becomes one '#', which keeps the expected lines free of
      // encoding questions.
      label += c < 0x80 ? static_cast<char>(c) : '#';
    }
    // The end mark 0x80 is left out of the printed flags; the nesting and the final size check
    // already account for it.
    out.push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(flags & ~0x80) + ":" +
                  std::to_string(id) + ":" + label);
    if (flags & 0x10) {
      popupEnds.push_back(flags & 0x80);
      ++depth;
      continue;
    }
    bool end = flags & 0x80;
    // One last item can close several levels. In menu 128, item 57665 closes the first popup,
    // which is not the last, so the walk goes on; item 57664 closes the second, which is, and the
    // top level ends too. The walk succeeds only if this happens exactly at the last byte.
    while (end) {
      if (depth == 0) return at == size;
      --depth;
      end = popupEnds.back();
      popupEnds.pop_back();
    }
  }
  // The bytes ran out before the top level's last item was seen, so the end mark is missing.
  return false;
}

TEST(Resources, MenusAreStandardTemplates) {
  struct Case {
    uintptr_t id;
    std::vector<std::string> items;
  } cases[] = {
      {131, {"16:0:skin", "  0:32781:####..."}},
      {130,
       {"16:0:playerlist", "  0:1900:###", "  0:1901:####", "  0:0:", "  0:1902:###", "  0:1903:###",
        "  0:1904:###", "  0:0:", "  0:1905:####", "  0:1906:####"}},
      {128, {"16:0:##(&G)", "  0:57665:##(&X)", "16:0:##(&H)", "  0:57664:##(&A)..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Found f = Get(MAKEINTRESOURCEA(c.id), RT_MENU);
    ASSERT_NE(f.data, nullptr);
    std::vector<std::string> items;
    EXPECT_TRUE(WalkMenu(f.data, f.size, items));
    EXPECT_EQ(items, c.items);
  }
  // The skin menu's one item is "更多皮肤..." in UTF-16.
  Found skin = Get(MAKEINTRESOURCEA(131), RT_MENU);
  // WalkMenu hides these characters behind '#', so their actual code units are compared here.
  const std::u16string want = u"更多皮肤...";
  // The offset comes to 20 bytes and holds only while the popup's title is four characters long.
  const uint8_t* label = skin.data + 4 + 2 + 10 + 4;  // header, popup flags and "skin\0", flags and id
  std::u16string got;
  for (size_t i = 0; U16(label + 2 * i); ++i) got += static_cast<char16_t>(U16(label + 2 * i));
  EXPECT_EQ(got, want);
}

TEST(Resources, IconGroupsNameTheirImages) {
  for (uintptr_t id : {128u, 151u, 152u}) {
    SCOPED_TRACE(id);
    Found g = Get(MAKEINTRESOURCEA(id), RT_GROUP_ICON);
    ASSERT_GE(g.size, 6u);
    ASSERT_EQ(U16(g.data + 2), 1);  // icons, not cursors
    const uint16_t n = U16(g.data + 4);
    // A 6-byte header and 14 bytes per image: two images make 34 bytes.
    ASSERT_EQ(g.size, 6u + 14u * n);
    std::vector<int> sizes;
    for (uint16_t i = 0; i < n; ++i) {
      const uint8_t* e = g.data + 6 + 14 * i;
      // An entry holds the byte size of its image at offset 8 and the image's RT_ICON id at offset
      // 12, so each entry must lead to a resource of just that size.
      Found image = Get(MAKEINTRESOURCEA(U16(e + 12)), RT_ICON);
      ASSERT_NE(image.data, nullptr);
      EXPECT_EQ(image.size, U32(e + 8));
      // A BITMAPINFOHEADER of doubled height, 32 bits, then colour and mask.
      const int w = static_cast<int>(U32(image.data + 4)), h = static_cast<int>(U32(image.data + 8));
      EXPECT_EQ(w, e[0]);
      EXPECT_EQ(h, 2 * e[1]);
      EXPECT_EQ(U16(image.data + 14), 32);
      // Mask rows are padded to 32 bits. For width 32 this is 40 + 4096 + 128 = 4264 bytes, for
      // width 16 it is 40 + 1024 + 64 = 1128.
      EXPECT_EQ(image.size, 40u + static_cast<DWORD>(w * w * 4 + ((w + 31) / 32) * 4 * w));
      sizes.push_back(w);
    }
    EXPECT_EQ(sizes, (std::vector<int>{32, 16}));
  }
}

TEST(Resources, DefaultPortraitBitmap) {
  HBITMAP bmp = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(162));
  ASSERT_NE(bmp, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectA(bmp, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 32);
  EXPECT_EQ(info.bmHeight, 32);
  // Pixels are read through a device context, so the bitmap is selected into a memory one first.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x00, 0x80, 0x80));      // teal ground: the transparent colour
  EXPECT_EQ(GetPixel(dc, 16, 11), RGB(0x8C, 0x8C, 0x8C));    // the head
  EXPECT_EQ(GetPixel(dc, 16, 31), RGB(0x6E, 0x6E, 0x6E));    // the shoulders, so not upside down
  // The old bitmap goes back before the deletes, since a bitmap still selected into a context
  // cannot be deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);

  SetLastError(0);
  EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(163)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// The frame's toolbar 128 names the pictures of its 16-colour strip, bitmap 128.
TEST(Resources, ToolbarAndItsButtonStrip) {
  Found bar = Get(MAKEINTRESOURCEA(128), RT_TOOLBAR);
  ASSERT_NE(bar.data, nullptr);
  ASSERT_GE(bar.size, 8u);
  EXPECT_EQ(U16(bar.data), 1) << "version";
  EXPECT_EQ(U16(bar.data + 2), 16);
  EXPECT_EQ(U16(bar.data + 4), 15);
  const int items = U16(bar.data + 6);
  // Four header words (version, picture width, height, item count), then one command word per
  // item: three items make 14 bytes.
  ASSERT_EQ(bar.size, 8u + 2u * items);
  std::vector<int> commands;
  for (int i = 0; i < items; ++i) commands.push_back(U16(bar.data + 8 + 2 * i));
  // 0xE141 and 0xE140 are 57665 and 57664, the ids found in menu 128; a command of 0 stands for
  // the separator.
  EXPECT_EQ(commands, (std::vector<int>{0xE141, 0, 0xE140})) << "menu 128's commands, a separator between";
  SetLastError(0);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(129), RT_TOOLBAR), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

  Found strip = Get(MAKEINTRESOURCEA(128), RT_BITMAP);
  ASSERT_NE(strip.data, nullptr);
  EXPECT_EQ(U16(strip.data + 14), 4) << "16 colours";
  HBITMAP bmp = LoadBitmapA(nullptr, MAKEINTRESOURCEA(128));
  ASSERT_NE(bmp, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectA(bmp, sizeof info, &info), static_cast<int>(sizeof info));
  // The separator has no picture, so three items need only two, 32 pixels in all.
  EXPECT_EQ(info.bmWidth, 16 * 2) << "one picture per button";
  EXPECT_EQ(info.bmHeight, 15);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xC0, 0xC0, 0xC0)) << "the light grey ground";
  EXPECT_EQ(GetPixel(dc, 3, 1), RGB(0, 0, 0)) << "the door's outline, so not upside down";
  // The second picture starts at x = 16, hence the offset.
  EXPECT_EQ(GetPixel(dc, 16 + 5, 3), RGB(0, 0, 0xFF)) << "the second picture's question mark";
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST(Resources, Strings) {
  // Starts non-empty, so the next check proves that the empty string was really written.
  char buf[8] = "x";
  EXPECT_EQ(LoadStringA(nullptr, 128, buf, sizeof buf), 0);  // present and empty
  EXPECT_STREQ(buf, "");
  // An absent string returns 0 just like an empty one; only the last error tells them apart.
  SetLastError(0);
  EXPECT_EQ(LoadStringA(nullptr, 129, buf, sizeof buf), 0);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(Resources, SoundsPlayFromTheTable) {
  namespace snd = platform::sound;
  ASSERT_TRUE(snd::testing::UseRecordingSink());
  platform::clock::SetManual(0);
  // Registered sounds are dropped before the built-in table is connected, so leftovers of another
  // test cannot stand in for it.
  snd::ClearRegisteredResources();
  platform::UseBuiltInResourcesForSound();
  std::vector<uintptr_t> ids;
  for (uintptr_t id = 29000; id <= 29015; ++id) ids.push_back(id);
  for (uintptr_t id = 29100; id <= 29108; ++id) ids.push_back(id);
  for (uintptr_t id : ids) {
    SCOPED_TRACE(id);
    Found f = Get(MAKEINTRESOURCEA(id), "sound");
    ASSERT_NE(f.data, nullptr);
    snd::Wav wav;
    ASSERT_EQ(snd::ParseWav(f.data, f.size, &wav), snd::WavError::None);
    // Empties the record for each id, so that exactly the two plays below are counted.
    snd::testing::Reset();
    // Through the seam, as the client plays them: by id, and from the locked bytes.
    EXPECT_EQ(PlaySoundA(MAKEINTRESOURCEA(id), nullptr, SND_RESOURCE | SND_ASYNC), TRUE);
    // With SND_MEMORY the pointer is the sound data itself, and with SND_ASYNC it has to stay
    // valid after the call returns, as the table's bytes do.
    EXPECT_EQ(sndPlaySoundA(reinterpret_cast<LPCSTR>(f.data), SND_MEMORY | SND_ASYNC | SND_NODEFAULT), TRUE);
    auto effects = snd::testing::Effects();
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0].kind, snd::testing::EffectRecord::Played);
    EXPECT_EQ(effects[1].kind, snd::testing::EffectRecord::Played);
    EXPECT_GT(effects[0].durationMs, 0u);
  }
  // The record, the resource finder and the clock outlive this test, so they are put back for the
  // tests that follow.
  snd::testing::Reset();
  snd::SetResourceFinder({});
  platform::clock::SetReal();
}

}  // namespace

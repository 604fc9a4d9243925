// The skin configuration: finding the current skin, the installed skins, the
// skin menu, and the values of the current skin.ini.
#include "client/skin/skin_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/skin/skin_library.h"
#include "platform/skin/testing.h"
#include "platform/user/menu_testing.h"
#include "tests/client/app/app_doubles.h"
#include "tests/client/app/app_fixture.h"

namespace client_test {
namespace {

// Common ground for the skin tests: a program folder with skins below it and a configuration
// object that starts without a current skin. Tests needing a fresh start within one test make a
// CMJSkinConfig of their own.
struct Skins : AppFixture {
  // A skin folder under bin/skins with its skin.ini; the program's path of it.
  std::string AddSkin(const std::string& folder, const std::string& ini) {
    // The file is written by its path relative to the test's root, while the caller gets the form
    // of the same path that the program uses.
    Write("bin/skins/" + folder + "/skin.ini", ini);
    return Win("bin/skins/" + folder + "/skin.ini");
  }
  // Declared before the configuration, so it exists first and outlives it.
  TestApp app;
  CMJSkinConfig skin;
};

TEST_F(Skins, ValuesOfTheCurrentSkinIni) {
  // SaveSkinPath alone is enough for the getters to read this file; LoadSkinPath is not called
  // here. The ini leaves out some keys on purpose, so that values read and defaults stand side by
  // side in each section.
  skin.SaveSkinPath(AddSkin("blue",
                            "[DLGBAR]\r\nAdvertLeft=11\r\nBTNWidth=64\r\n[SPLITTER]\r\nHorHeight=9\r\n"
                            "[BitmapResource]\r\nDlgBarBKLeftWidth=40\r\nCommDlgBK=  wait.bmp \r\n"
                            "[JPGResource]\r\nAdvert=ad.jpg\r\n"
                            "[FRAMECOLOR]\r\nLeftIn=255 0 0\r\nRightOut=  1 2 3  \r\n")
                        .c_str());
  // The closing separator belongs to the value, since picture paths are this folder with the file
  // name put straight behind it.
  std::string dir = Win("bin/skins/blue/");
  EXPECT_EQ(skin.GetAdvertLeft(), 11);
  // AdvertTop is not in the ini, so this is the default, although its section exists. The button
  // height and the splitter width below are missing in the same way.
  EXPECT_EQ(skin.GetAdvertTop(), 3);
  EXPECT_EQ(skin.GetButtonWidth(), 64);
  EXPECT_EQ(skin.GetButtonHeight(), 0);
  EXPECT_EQ(skin.GetSplitterWidth(), 8);
  EXPECT_EQ(skin.GetSplitterHeight(), 9);
  EXPECT_EQ(skin.GetDlgBarLeftWidth(), 40);
  EXPECT_EQ(std::string(skin.GetSkinDir()), dir);
  EXPECT_EQ(std::string(skin.GetBitmapPath("CommDlgBK")), dir + "wait.bmp") << "trimmed";
  EXPECT_EQ(std::string(skin.GetJpgPath("Advert")), dir + "ad.jpg");
  // A missing key yields the folder alone, not an empty text or null, so a caller cannot spot a
  // missing picture by testing for empty.
  EXPECT_EQ(std::string(skin.GetBitmapPath("Missing")), dir);
  COLORREF colours[4];
  skin.GetFrameColors(colours);
  // The ini lists red, green, blue, and COLORREF keeps red lowest: "255 0 0" becomes 0x0000FF, and
  // RightOut's "1 2 3" becomes 0x030201 once the blanks around it are dropped. Entries 1 and 2
  // have no key here and keep their defaults.
  EXPECT_EQ(colours[0], 0x0000FFu);
  EXPECT_EQ(colours[1], 0x808080u);
  EXPECT_EQ(colours[2], 0xC8D0D4u);
  EXPECT_EQ(colours[3], 0x030201u);
  // Neither the section nor the key exists, so the colour passed in comes back.
  EXPECT_EQ(skin.GetColor("CommColors", "TableColor", 0x004000), 0x004000u);
  // Without a Name in the ini the scheme gets this stock name, which the skin menu shows too.
  EXPECT_EQ(std::string(skin.GetSchemeName(skin.GetSkinIniPath())), "方案");
}

TEST_F(Skins, NoSkinOrABrokenOneGivesTheDefaults) {
  // Three ways to have no usable values: no path, a file of stray bytes, and a key outside any
  // section, whose 99 must not be taken for AdvertLeft. The explicit length keeps the leading zero
  // byte from ending the string at once.
  std::vector<std::string> paths = {"", AddSkin("broken", std::string("\x00\xff[[\r\n=\x01garbage", 16)),
                                    AddSkin("nosections", "AdvertLeft=99\r\n")};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    // One configuration object goes through all the paths, so a value kept from an earlier path
    // would show up in the checks.
    skin.SaveSkinPath(path.c_str());
    EXPECT_EQ(skin.GetAdvertLeft(), 3);
    EXPECT_EQ(skin.GetAdvertTop(), 3);
    EXPECT_EQ(skin.GetButtonWidth(), 0);
    EXPECT_EQ(skin.GetSplitterWidth(), 8);
    EXPECT_EQ(skin.GetSplitterHeight(), 6);
    EXPECT_EQ(skin.GetDlgBarLeftWidth(), 0);
    COLORREF colours[4];
    skin.GetFrameColors(colours);
    EXPECT_EQ(std::vector<COLORREF>(colours, colours + 4),
              (std::vector<COLORREF>{0x000000, 0x808080, 0xC8D0D4, 0xFFFFFF}));
    EXPECT_EQ(std::string(skin.GetSchemeName(path.c_str())), "方案");
    EXPECT_EQ(skin.LoadSkinIcon(path.c_str()), nullptr);
  }
  // The last path is still current although its file gives no values: having a skin does not
  // depend on what the ini holds.
  EXPECT_EQ(skin.HasSkin(), TRUE);
  skin.UnloadSkin();
  EXPECT_EQ(skin.HasSkin(), FALSE);
  EXPECT_EQ(std::string(skin.GetSkinIniPath()), "");
}

TEST_F(Skins, LoadSkinPathPrefersTheStoredSkinThenTheDefault) {
  // The default skin is skin1. A stored path counts only if it names an existing file: the stored
  // folder "skins/blue" exists and still loses to the default. Falling back to the default writes
  // its path to the ini; finding the stored file, or finding nothing, leaves the ini alone.
  struct Case {
    const char* name;
    const char* stored;  // under bin/, "" for none
    bool defaultSkin;
    const char* current;  // under bin/, "" for none
    bool iniWritten;
  } cases[] = {
      {"stored file", "skins/blue/skin.ini", true, "skins/blue/skin.ini", false},
      {"stored folder", "skins/blue", true, "skins/skin1/skin.ini", true},
      {"stored missing", "skins/gone/skin.ini", true, "skins/skin1/skin.ini", true},
      {"nothing stored", "", true, "skins/skin1/skin.ini", true},
      {"stored missing, no default", "skins/gone/skin.ini", false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case rebuilds the folder from nothing, so neither a skin nor an ini text carries over
    // from the case before.
    std::filesystem::remove_all(Path("bin"));
    // Installed in every case, the last one included, which shows that an installed skin is not
    // picked merely because it is there.
    AddSkin("blue", "[SKIN]\r\nName=蓝\r\n");
    if (c.defaultSkin) AddSkin("skin1", "[SKIN]\r\nName=默认\r\n");
    std::string ini = *c.stored ? "[SKIN]\r\nPath=" + Win(std::string("bin/") + c.stored) + "\r\n" : "";
    Write("bin/Kelo.ini", ini);
    CMJSkinConfig config;
    // Empties the record just before the load, so that the count below covers this one call.
    platform::testing::ClearSkinCalls();
    config.LoadSkinPath();
    std::string want = *c.current ? Win(std::string("bin/") + c.current) : "";
    auto calls = platform::testing::SkinCalls();
    if (*c.current) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].name, "3");
      EXPECT_EQ(calls[0].text, want);
      EXPECT_EQ(calls[0].value, 1);
      EXPECT_EQ(platform::testing::CurrentSkinIni(), want) << "the library has the skin";
    } else {
      EXPECT_TRUE(calls.empty()) << "nothing to load";
    }
    EXPECT_EQ(std::string(config.GetSkinIniPath()), want);
    // Compares the whole text of the file, so a rewrite that changes anything at all counts as
    // written.
    EXPECT_EQ(Read("bin/Kelo.ini") != ini, c.iniWritten);
    if (c.iniWritten) {
      EXPECT_NE(Read("bin/Kelo.ini").find("Path=" + want), std::string::npos);
    }
    // The list is filled by LoadSkinPath itself, as EnumSkins is not called here: blue, plus skin1
    // where it is installed. It is filled even when no skin could be loaded.
    EXPECT_EQ(config.SkinList().GetCount(), c.defaultSkin ? 2 : 1);
    // The index is negative when nothing is current, so 0 is a real position and must not be read
    // as none.
    EXPECT_EQ(config.GetCurrentSkinIndex() >= 0, *c.current != 0);
    platform::testing::ClearSkinCalls();
    config.UnloadSkin();
    // The second call must find nothing left to unload and send the library nothing.
    config.UnloadSkin();
    calls = platform::testing::SkinCalls();
    EXPECT_EQ(calls.size(), *c.current ? 1u : 0u) << "unloaded once, only when loaded";
    if (!calls.empty()) {
      EXPECT_EQ(calls[0].name, "2");
    }
    EXPECT_FALSE(config.HasSkin());
  }
}

TEST_F(Skins, OnlyFoldersWithASkinIniAreListed) {
  // An empty ini is enough: the file has to exist, its contents are not asked for.
  AddSkin("a", "");
  AddSkin("b", "");
  std::filesystem::create_directories(Path("bin/skins/empty"));
  // A skin.ini straight in the skins folder is no skin; only those one folder down count.
  Write("bin/skins/skin.ini", "a file, not a folder");
  skin.EnumSkins();
  std::vector<std::string> found;
  POSITION pos = skin.SkinList().GetStartPosition();
  while (pos) {
    int index;
    CString path;
    skin.SkinList().GetNextAssoc(pos, index, path);
    // The keys run from 0 without gaps, which the menu relies on when it turns them into commands.
    EXPECT_TRUE(index == 0 || index == 1);
    found.emplace_back(path.GetString());
  }
  // A map hands out its entries in no promised order, and so the paths are sorted before they are
  // compared.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{Win("bin/skins/a/skin.ini"), Win("bin/skins/b/skin.ini")}));
  // Listing the skins makes none of them current.
  EXPECT_EQ(skin.GetCurrentSkinIndex(), -1);
  skin.SaveSkinPath(Win("bin/SKINS/B/skin.INI").c_str());
  EXPECT_TRUE(skin.IsCurrentSkin(Win("bin/skins/b/skin.ini").c_str())) << "compared without case";
  // The index leads to the path as it was found on disk, not to the spelling that was saved.
  EXPECT_EQ(std::string(skin.SkinList()[skin.GetCurrentSkinIndex()]), Win("bin/skins/b/skin.ini"));
}

// What the tracked skin menu held: per item its command, text, separator and check.
struct ShownItem {
  // Copied out while the menu is being shown, so the tests need nothing from the menu afterwards.
  UINT id;
  std::u16string text;
  bool separator, checked;
};

struct SkinMenu : Skins {
  // Shows the skin menu without a user: the hook runs in place of the tracking, copies the items,
  // and returns the answer as the chosen command. 0 stands for a menu closed without a choice.
  std::vector<ShownItem> Show(int answer, UINT* chosen) {
    std::vector<ShownItem> shown;
    platform::testing::SetPopupMenuHook([&](HWND, HMENU menu) {
      for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_ID | MIIM_STATE | MIIM_FTYPE;
        ::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        // The items are owner-drawn, so the label is read from the record in the item data, the
        // same arrangement that the icon menu keeps.
        auto* item = reinterpret_cast<IconMenuItem*>(info.dwItemData);
        // Cannot be an ASSERT, because those return without a value and this lambda returns the
        // answer. The null test is therefore repeated where the text is read.
        EXPECT_NE(item, nullptr);
        EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
        shown.push_back({info.wID, item ? std::u16string(item->text) : u"", (info.fType & MFT_SEPARATOR) != 0,
                         (info.fState & MFS_CHECKED) != 0});
      }
      return answer;
    });
    *chosen = skin.ShowSkinMenu(300, 200, &owner);
    // The hook refers to locals of this function, so it has to go before they do.
    platform::testing::SetPopupMenuHook(nullptr);
    return shown;
  }
  TestMainFrame owner;
};

TEST_F(SkinMenu, NoSkinsLeaveOnlyTheSkinPage) {
  skin.EnumSkins();
  // Starts at 1 so that the 0 expected below must come from the call.
  UINT chosen = 1;
  auto shown = Show(0, &chosen);
  // Without skins the separator is left out too, as there is nothing for it to divide.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, ID_SKIN_MORE);
  EXPECT_EQ(shown[0].text, u"更多皮肤...");
  EXPECT_EQ(chosen, 0u) << "nothing chosen";
}

TEST_F(SkinMenu, SkinsComeFirstInReverseListOrderWithTheCurrentChecked) {
  for (int n : {1, 3}) {
    SCOPED_TRACE(n);
    std::filesystem::remove_all(Path("bin/skins"));
    // The same configuration serves both rounds, so the entries of the first are dropped before
    // the folder is read again.
    skin.SkinList().RemoveAll();
    // The third skin gets an ini without a Name and so appears under the stock name 方案.
    const char* names[] = {"蓝天", "草地", ""};
    for (int i = 0; i < n; ++i)
      AddSkin("s" + std::to_string(i), *names[i] ? std::string("[SKIN]\r\nName=") + names[i] + "\r\n" : "");
    skin.EnumSkins();
    skin.SaveSkinPath(Win("bin/skins/s0/skin.ini").c_str());
    std::vector<UINT> listed;  // the list's own order
    POSITION pos = skin.SkinList().GetStartPosition();
    while (pos) {
      int index;
      CString path;
      skin.SkinList().GetNextAssoc(pos, index, path);
      // A skin's command is the first skin command plus its index in the list, and the tests turn
      // it back by subtracting.
      listed.push_back(ID_SKIN_FIRST + static_cast<UINT>(index));
    }
    UINT chosen = 0;
    // Answers with the skin that the list names first, which the menu shows last among the skins.
    // The command must come back unchanged.
    auto shown = Show(static_cast<int>(listed.front()), &chosen);
    EXPECT_EQ(chosen, listed.front());
    // The skins, a separator and the entry for more skins: 3 for one skin, 5 for three.
    ASSERT_EQ(shown.size(), static_cast<size_t>(n + 2));
    for (int i = 0; i < n; ++i) {
      // Position i shows the list's entry n - 1 - i: with three skins, position 0 shows entry 2
      // and position 2 entry 0.
      UINT id = listed[static_cast<size_t>(n - 1 - i)];
      EXPECT_EQ(shown[i].id, id);
      // Checked in both directions, so exactly the current skin has the mark and no other.
      EXPECT_EQ(shown[i].checked, id == ID_SKIN_FIRST + static_cast<UINT>(skin.GetCurrentSkinIndex())) << i;
      EXPECT_FALSE(shown[i].separator);
      // The skin's own folder, not the whole path: the test's random root may hold "s0" too.
      std::string path = std::string(skin.SkinList()[static_cast<int>(id - ID_SKIN_FIRST)]);
      std::u16string want = path.ends_with("\\s0\\skin.ini")   ? u"蓝天"
                            : path.ends_with("\\s1\\skin.ini") ? u"草地"
                                                               : u"方案";
      EXPECT_EQ(shown[i].text, want);
    }
    EXPECT_TRUE(shown[n].separator);
    EXPECT_EQ(shown[n + 1].id, ID_SKIN_MORE);
    EXPECT_EQ(shown[n + 1].text, u"更多皮肤...");
  }
}

}  // namespace
}  // namespace client_test

namespace client_test {
namespace {

// A program folder deeper than Windows' 260 bytes keeps its stored skin.
TEST_F(Skins, LongProgramPathsKeepTheirSkin) {
  // 4 + 150 + 1 + 150 makes 305 characters. The length is split over two folders because common
  // file systems allow about 255 for a single name.
  std::string deep = "bin/" + std::string(150, 'a') + "/" + std::string(150, 'b');
  std::filesystem::create_directories(Path(deep));
  // Moves the program into the deep folder; from here on its skins and Kelo.ini are looked for
  // there.
  platform::fakes::SetModulePath(Path(deep + "/mjclient"));
  Write(deep + "/skins/skin1/skin.ini", "[SKIN]\r\nName=长\r\n");
  CMJSkinConfig first;
  // Nothing is stored yet, so this takes the default skin and writes its path to Kelo.ini.
  first.LoadSkinPath();
  std::string want = Win(deep + "/skins/skin1/skin.ini");
  // Guards the test itself: a shorter path would pass without trying the long case.
  ASSERT_GT(want.size(), 300u);
  EXPECT_EQ(std::string(first.GetSkinIniPath()), want);
  std::string ini = Read(deep + "/Kelo.ini");
  // A new object knows only what the ini holds, so the path has to survive being written and read
  // back.
  CMJSkinConfig again;
  again.LoadSkinPath();
  EXPECT_EQ(std::string(again.GetSkinIniPath()), want);
  EXPECT_EQ(Read(deep + "/Kelo.ini"), ini) << "the stored path is found whole, nothing is rewritten";
}

}  // namespace
}  // namespace client_test

namespace client_test {
namespace {

TEST(SkinLibrary, EachCallWithTheArgumentsItsCallersPass) {
  // Made-up numbers are enough, as the calls are only recorded and compared here.
  HWND w = reinterpret_cast<HWND>(uintptr_t{0x1234});
  HDC dc = reinterpret_cast<HDC>(uintptr_t{0x5678});
  platform::testing::ClearSkinCalls();
  SkinUnload();
  SkinFrameWindow(w);
  SkinTableButton(w);
  SkinBeforeHide(w);
  SkinSetDialogEraseBkgnd(w, TRUE);
  SkinSetBackgroundDC(w, dc);
  // The path leads to no file, yet the call is recorded like any other.
  SkinChange("nowhere\\skin.ini");
  EXPECT_EQ(SkinGetBitmap("OperateBK"), nullptr) << "no skin";
  // One row per call above, in the same order, since the two lists are compared by position.
  // Values such as the 128 for the frame window are added by the wrapper; the test passes only the
  // window.
  struct Want {
    const char* name;
    const char* text;
    HWND hwnd;
    intptr_t value;
  } want[] = {{"2", "", nullptr, 0},
              {"12", "", w, 128},
              {"37", "", w, 0},
              {"39", "", w, 0},
              {"SetDialogEraseBkgnd", "", w, 1},
              {"SetBackgroundDC", "", w, reinterpret_cast<intptr_t>(dc)},
              {"5", "nowhere\\skin.ini", nullptr, 1},
              {"GetBitmapRes", "OperateBK", nullptr, 0}};
  auto calls = platform::testing::SkinCalls();
  // Must stop the test on a mismatch: the loop runs over the recorded calls and would read past
  // the table if there were more of them.
  ASSERT_EQ(calls.size(), std::size(want));
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].name, want[i].name);
    EXPECT_EQ(calls[i].text, want[i].text);
    EXPECT_EQ(calls[i].hwnd, want[i].hwnd);
    // The value recorded for the bitmap call is not checked, so the 0 in its row is only a filler.
    // The std::string makes this a comparison of text instead of pointers.
    if (want[i].name != std::string("GetBitmapRes")) {
      EXPECT_EQ(calls[i].value, want[i].value);
    }
  }
}

}  // namespace
}  // namespace client_test

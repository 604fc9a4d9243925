// The resource registry on files the tests write: names and ids, rotations
// of colliding hashes, loading on demand and again after a release, global
// palettes, mixed-case and GBK file names, and the fatal exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "engine/core/engine_log.h"
#include "engine/core/engine_system.h"
#include "engine/core/engine_util.h"
#include "engine/core/entity.h"
#include "engine/render/drawing_renderer.h"
#include "engine/render/image_info.h"
#include "engine/render/kind_data.h"
#include "engine/script/resource_manager.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/path_map.h"
#include "platform/user/msgbox.h"
#include "platform/user/testing.h"
#include "tests/engine/picture_files.h"
#include "tests/platform/gdi/gdi_test_util.h"
#include "tools/engine_host/engine_host.h"

namespace {

using picfiles::Bytes;
namespace fs = std::filesystem;

// A folder of its own per test process, named in Windows style for the engine.
struct Folder {
  fs::path dir;
  std::string windows;  // "\tmp\...\"
  explicit Folder(const char* tag) {
    dir = fs::temp_directory_path() / ("mj_engine_pictures_" + std::string(tag) + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    windows = dir.string();
    for (char& c : windows)
      if (c == '/') c = '\\';
    windows += '\\';
  }
  ~Folder() { fs::remove_all(dir); }
  // `name` is GBK and Windows-style; the file is made through the path mapper.
  void Write(const std::string& name, const Bytes& bytes) const {
    FILE* f = platform::OpenFile((windows + name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};

ppsw::Sprite GlobalPaletteSprite(const char* palette, uint16_t count) {
  ppsw::Sprite s;
  s.flags = 2 | 1;
  s.colorKey = 2;
  s.paletteName = palette;
  s.paletteCount = count;
  s.width = 2;
  s.frames.push_back(ppsw::Pack(5, true, {0, 2}, {}, 2));
  return s;
}

ppsw::Sprite ValidKeyedSprite() {
  ppsw::Sprite s;
  s.flags = 1;
  s.frames.push_back(ppsw::Pack(5, false, {1, 2, 3}, {}, 4));
  return s;
}

class EngineRegistry : public ::testing::Test {
 protected:
  ResourceManager* rm = ResourceManager::GetInstance();
  Folder folder{"registry"};
  void SetUp() override {
    while (rm->GetUserCount() > 1) rm->ReleaseAll();
    rm->ReleaseAll();
    ASSERT_TRUE(rm->SetBaseDirectory(folder.windows.c_str()));
    // A fatal exit here would end the test as if it had passed.
    platform::testing::SetMessageBoxHook([](const platform::testing::MessageBoxCall&) -> int { std::abort(); });
  }
  void TearDown() override {
    platform::testing::SetMessageBoxHook(nullptr);
    engine::testing::SetResourceNameHasher(nullptr);
    rm->ReleaseAll();
    rm->SetBaseDirectory(GetExeDir().c_str());
  }
  UINT Register(const char* path, const char* name = nullptr, BOOL preload = FALSE, const char* type = ".imge") {
    return rm->RegisterFile(path, name, type, preload, TRUE);
  }
};

TEST_F(EngineRegistry, NamesAndIds) {
  folder.Write("a.png", picfiles::RgbaPng(2, 2, 1));
  const UINT id = Register("a.png");
  ASSERT_NE(id, 0u);
  EXPECT_EQ(rm->FindImageId("a"), id);
  EXPECT_EQ(rm->FindImageId("A"), 0u);  // names are hashed as written
  EXPECT_EQ(rm->FindId("a.imge"), id);
  EXPECT_TRUE(rm->IsIdUsed(id));
  ResourceRecord* r = rm->GetRecord(id);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->id, HashName("a.imge"));
  EXPECT_EQ(r->key1, HashNameShiftXor("a.imge"));
  EXPECT_EQ(r->key2, HashNameMul31("a.imge"));
  EXPECT_EQ(r->typeHash, HashName(".imge"));
  EXPECT_EQ(r->extensionHash, HashName(".png"));
  EXPECT_EQ(r->path, folder.windows + "a.png");  // the temporary folder is lower-case already
  ImageInfo* image = rm->GetImage(id);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->resourceId, id);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(rm->GetImageByName("a"), image);

  const UINT named = Register("a.png", "table");
  EXPECT_EQ(rm->FindImageId("table"), named);
  EXPECT_EQ(rm->GetResourceCount(), 2u);
  EXPECT_EQ(rm->GetImageByName("nothing"), nullptr);
  EXPECT_EQ(rm->GetRecord(12345), nullptr);
  EXPECT_EQ(rm->FindExtensionType(HashName(".wbmp")), HashName(".imge"));
  EXPECT_EQ(rm->FindExtensionType(HashName(".lua")), HashName(".script"));
  EXPECT_EQ(rm->FindExtensionType(HashName(".xyz")), 0u);
  EXPECT_FALSE(rm->IsLockHeld());

  // Without the base directory the path stays as written; the loader gets
  // the extension lower-cased.
  folder.Write("CAPS.PNG", picfiles::RgbaPng(3, 1, 1));
  const std::string caps = folder.windows + "CAPS.PNG";
  const UINT capsId = rm->RegisterFile(caps.c_str(), nullptr, ".imge", FALSE, FALSE);
  EXPECT_EQ(rm->GetRecord(capsId)->path, caps);
  EXPECT_EQ(rm->GetImage(capsId)->width, 3);
}

// The renderer finds pictures in the registry by id at each draw; an id that
// names another type of resource is not read as a picture.
TEST_F(EngineRegistry, RendererLooksPicturesUpByIdAtEachDraw) {
  folder.Write("tile.png", picfiles::RgbaPng(2, 2, 100));
  folder.Write("beep.wav", picfiles::RgbaPng(2, 2, 1));
  const UINT pictureId = Register("tile.png");
  const UINT soundId = Register("beep.wav", nullptr, FALSE, ".sound");
  ASSERT_NE(soundId, 0u);
  gditest::MemDc screen(8, 8);
  DrawingRenderer renderer;
  renderer.Create(screen.dc, 8, 8);
  struct Shown {
    EntityGeometry g;
    PictureData picture;
    EntityKindData kind;
  } shown[2];
  for (int i = 0; i < 2; ++i) {
    Shown& s = shown[i];
    s.g.x = 1 + i * 4, s.g.y = 1, s.g.width = s.g.height = s.picture.width = s.picture.height = 2;
    s.picture.pictureId = i == 0 ? pictureId : soundId;
    s.kind.kind = BIT_SINGLE, s.kind.descriptor = &s.picture;
    renderer.AddEntity(3, 1 + i, &s.g, 1.0, TRUE, &s.kind);
  }
  renderer.InvalidateAll();
  ASSERT_EQ(renderer.RenderFrame(1, screen.dc), 0);
  EXPECT_NE(screen.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(screen.At(4, 0), RGB(0, 0, 0));
  rm->RemoveResource(pictureId);  // gone: the next frame draws the background there
  renderer.InvalidateAll();
  ASSERT_EQ(renderer.RenderFrame(2, screen.dc), 0);
  EXPECT_EQ(screen.At(0, 0), RGB(0, 0, 0));
}

TEST_F(EngineRegistry, ReleasedDataLoadsAgainFromTheFile) {
  folder.Write("p.png", picfiles::RgbaPng(2, 2, 1));
  const UINT id = Register("p.png");
  ASSERT_EQ(rm->GetImage(id)->width, 2);
  folder.Write("p.png", picfiles::RgbaPng(3, 1, 1));
  EXPECT_EQ(rm->GetImage(id)->width, 2);  // loaded once
  rm->ReleaseData(id);
  EXPECT_EQ(rm->GetImage(id)->width, 3);

  // Registered again under the same name: one record, the old data released.
  EXPECT_EQ(Register("p.png"), id);
  EXPECT_EQ(rm->GetResourceCount(), 1u);

  // Preloaded: there before it is asked for, and kept without the file.
  const UINT pre = Register("p.png", "pre", TRUE);
  EXPECT_EQ(rm->GetResourceCount(), 2u);
  fs::remove(folder.dir / "p.png");
  ASSERT_NE(rm->GetRecord(pre)->data, nullptr);
  EXPECT_EQ(rm->GetImage(pre)->width, 3);
  rm->RemoveResource(pre);
  EXPECT_FALSE(rm->IsIdUsed(pre));
}

TEST_F(EngineRegistry, RawFilesAndTheirAbsence) {
  folder.Write("notes.txt", {'h', 'i'});
  const UINT id = Register("notes.txt", nullptr, FALSE, ".text");
  ResourceRecord* r = rm->GetRecord(id);
  ASSERT_NE(r->data, nullptr);
  EXPECT_EQ(r->size, 2u);
  EXPECT_STREQ(static_cast<const char*>(r->data), "hi");
  const UINT missing = Register("gone.txt", nullptr, TRUE, ".text");
  EXPECT_EQ(rm->GetData(missing), nullptr);  // not fatal for raw types
}

TEST_F(EngineRegistry, SpritesShareTheirGlobalPalette) {
  folder.Write("sky.quad", ppsw::Quad("sky", 4, Bytes(12, 9)));
  folder.Write("sky2.quad", ppsw::Quad("sky", 2, Bytes(6, 1)));
  Register("sky.quad", "first", TRUE, ".quad");
  Register("sky2.quad", "second", TRUE, ".quad");
  EXPECT_EQ(rm->GetPaletteCount(), 1u);
  Palette* sky = rm->FindPalette("sky");
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->GetCount(), 4u);  // the first palette of that name stays
  EXPECT_EQ(rm->GetDataByName("first.quad"), nullptr);

  folder.Write("s.pps", ppsw::Write(GlobalPaletteSprite("sky", 3)));
  ImageInfo* image = rm->GetImage(Register("s.pps"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->flags, IMAGE_KEYED | IMAGE_GLOBAL_PALETTE);
  EXPECT_EQ(image->palette, sky->GetEntries());
  EXPECT_EQ(image->colorKey, 2u);
  EXPECT_EQ(image->pixels[1], 2);

  rm->ReleaseAll();
  EXPECT_EQ(rm->GetResourceCount(), 0u);
  EXPECT_EQ(rm->GetPaletteCount(), 0u);
}

TEST_F(EngineRegistry, MixedCaseAndGbkFileNames) {
  fs::create_directories(folder.dir / "Skins" / "Common");
  {
    fx::Bmp bmp;
    bmp.width = 2;
    bmp.px = {0x112233, 0x445566};
    const Bytes b = fx::Encode(bmp);
    std::ofstream(folder.dir / "Skins" / "Common" / "Table.BMP", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  ImageInfo* table = rm->GetImage(Register("Skins\\Common\\Table.bmp"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->width, 2);
  EXPECT_EQ(rm->GetRecord(rm->FindImageId("Table"))->path, folder.windows + "skins\\common\\table.bmp");

  folder.Write("结算.pps", ppsw::Write(ValidKeyedSprite()));
  EXPECT_TRUE(fs::exists(folder.dir / u8"结算.pps"));  // UTF-8 on disk
  const UINT id = Register("结算.pps", nullptr, TRUE);
  EXPECT_EQ(rm->FindImageId("结算"), id);
  EXPECT_EQ(rm->GetImage(id)->width, 1);
}

TEST_F(EngineRegistry, CollidingNamesTakeTheNextRotation) {
  // Chosen hashes: B collides with A's first hash, C with both of B's ids.
  static const std::map<std::string, ResourceNameHashes> kHashes = {
      {"A.imge", {10, 20, 30}}, {"B.imge", {10, 40, 50}}, {"C.imge", {10, 40, 60}}};
  engine::testing::SetResourceNameHasher([](const char* name) {
    auto it = kHashes.find(name);
    return it == kHashes.end() ? ResourceNameHashes{1, 2, 3} : it->second;
  });
  folder.Write("x.png", picfiles::RgbaPng(1, 1, 1));
  EXPECT_EQ(Register("x.png", "A"), 10u);
  EXPECT_EQ(Register("x.png", "B"), 40u);
  EXPECT_EQ(Register("x.png", "C"), 60u);
  for (int again = 0; again < 2; ++again) {  // re-registration finds each under its own rotation
    EXPECT_EQ(Register("x.png", "B"), 40u);
    EXPECT_EQ(Register("x.png", "C"), 60u);
  }
  EXPECT_EQ(rm->GetResourceCount(), 3u);
  EXPECT_EQ(rm->FindImageId("A"), 10u);
  EXPECT_EQ(rm->FindImageId("B"), 40u);
  EXPECT_EQ(rm->FindImageId("C"), 60u);
  const ResourceRecord* b = rm->GetRecord(40);
  EXPECT_EQ(b->key1, 50u);
  EXPECT_EQ(b->key2, 10u);
  rm->RemoveResource(10);
  EXPECT_EQ(Register("x.png", "C"), 10u);  // the first rotation is free again
  EXPECT_EQ(rm->GetResourceCount(), 2u);
}

TEST_F(EngineRegistry, AnOverlongBaseDirectoryIsRefused) {
  const std::string before = rm->GetBaseDirectory();
  EXPECT_FALSE(rm->SetBaseDirectory(std::string(ResourceManager::kMaxBaseDirectory + 1, 'd').c_str()));
  EXPECT_EQ(rm->GetBaseDirectory(), before);
  EXPECT_TRUE(rm->SetBaseDirectory(std::string(ResourceManager::kMaxBaseDirectory, 'd').c_str()));
}

// ---- the engine object's picture operations ----------------------------------------

TEST_F(EngineRegistry, LoadedPicturesTakeTheirColourKey) {
  picfiles::Png png;
  png.width = 3;
  png.samples = {0, 255, 0, 255, 255, 0, 0, 0, 0, 255, 0, 9};  // green, clear red, faint green
  png.height = 1;
  folder.Write("key.png", picfiles::WritePng(png));
  EngineObject object;
  const UINT raw = Register("key.png", "raw", TRUE);
  const Bytes loaded(rm->GetImage(raw)->pixels, rm->GetImage(raw)->pixels + rm->GetImage(raw)->dataSize);
  const UINT plain = object.LoadPicture("key.png", TRUE, "plain", kDefaultColorKey, TRUE);
  PictureInfo info;
  ASSERT_TRUE(object.GetPictureInfo(plain, &info));
  EXPECT_EQ(Bytes(info.pixels, info.pixels + info.dataSize), loaded);  // the default key touches nothing
  const UINT keyed = object.LoadPicture("key.png", FALSE, "keyed", 0x00FF00, TRUE);
  ASSERT_TRUE(object.GetPictureInfo(keyed, &info));
  ASSERT_EQ(info.dataSize, 12u);
  EXPECT_EQ(info.pixels[3], 0);     // pure green: transparent
  EXPECT_EQ(info.pixels[7], 255);   // any other colour opaque, also where it was clear
  EXPECT_EQ(info.pixels[11], 0);
  EXPECT_EQ(info.flags & (IMAGE_KEYED | IMAGE_ALPHA), IMAGE_KEYED | IMAGE_ALPHA);
  EXPECT_EQ(info.colorKey, 0x00FF00u);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(object.FindOrLoadPicture("key.png", "keyed", 0, TRUE), keyed);  // already there
  EXPECT_EQ(object.LoadPicture(nullptr, TRUE, "none", 0x00FF00, TRUE), 0u);
}

TEST_F(EngineRegistry, FrameRectanglesAndRecordsOfPictures) {
  ppsw::Sprite s = ValidKeyedSprite();
  s.height = 1;
  for (int i = 0; i < 3; ++i) s.frames.push_back(s.frames[0]);
  folder.Write("four.pps", ppsw::Write(s));
  EngineObject object;
  const UINT id = object.FindOrLoadPicture("four.pps", nullptr, 0, TRUE);  // named after the file
  ASSERT_NE(id, 0u);
  EXPECT_EQ(rm->FindImageId("four"), id);
  struct Case {
    INT frame, sourceY;
  } cases[] = {{0, 0}, {3, 3}, {5, 1}, {-1, 3}};
  for (const Case& k : cases) {
    PictureRef ref = object.GetPictureFrameRectByName("four", k.frame);
    EXPECT_EQ(ref.pictureId, id);
    EXPECT_EQ(ref.sourceX, 0);
    EXPECT_EQ(ref.sourceY, k.sourceY) << k.frame;
    EXPECT_EQ(ref.width, 1);
    EXPECT_EQ(ref.height, 1);
    EXPECT_EQ(ref.pixels, rm->GetImage(id)->pixels);
  }
  // What names no picture gives zeros and is refused.
  folder.Write("notes.txt", {'h', 'i'});
  const UINT text = Register("notes.txt", nullptr, TRUE, ".text");
  for (UINT other : {0u, 12345u, text}) {
    PictureRef ref = object.GetPictureFrameRect(other, 1);
    EXPECT_EQ(ref.pictureId, 0u);
    EXPECT_EQ(ref.pixels, nullptr);
    PictureInfo info;
    info.width = 5;
    EXPECT_FALSE(object.GetPictureInfo(other, &info)) << other;
    EXPECT_EQ(info.width, 0);
  }
  EXPECT_FALSE(object.GetPictureInfo(id, nullptr));

  const UINT ids[] = {id, 0, text};
  object.ReleasePictures(ids, 0, 2);  // [0, 2): the zero is skipped, the text stays
  EXPECT_FALSE(rm->IsIdUsed(id));
  EXPECT_TRUE(rm->IsIdUsed(text));
}

// ---- the fatal exit ------------------------------------------------------------------

std::string Hex(const std::string& s) {
  std::string out;
  char b[3];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// A host pane that says when the fatal exit halts it.
struct LoudPane : engine_host::HostPane {
  LoudPane() : HostPane(0, 0, 200, 150) {}
  void HaltForFatalExit() override {
    HostPane::HaltForFatalExit();
    std::fprintf(stderr, "pane halted\n");
  }
};

// Runs `failing` inside a started engine whose box answers are printed: the
// box's owner and its text in hex.
void RunInEngine(const std::function<void()>& failing) {
  LoudPane pane;
  EngineSystem engine;
  pane.AttachEngine(&engine);
  pane.Start();
  const HWND main = pane.GetMainWindow();
  platform::testing::SetMessageBoxHook([main](const platform::testing::MessageBoxCall& call) {
    std::fprintf(stderr, "box owner %s text %s\n", call.owner == main ? "main" : "other", Hex(call.text).c_str());
    return IDOK;
  });
  failing();
  std::fprintf(stderr, "still running\n");
}

std::string BoxText(const std::string& name) {
  return Hex("资源:" + name + "未能正确的载入,请重新下载游戏!");
}

bool LogHas(const std::string& line) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  DWORD size = 0;
  std::unique_ptr<char[]> log = ReadWholeFile(EngineLogPath(now).c_str(), &size);
  return log && std::string(log.get(), size).find(line) != std::string::npos;
}

class EngineRegistryDeathTest : public EngineRegistry {
 protected:
  // Forked children share the parent's folder and pid-based names.
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "fast");
    EngineRegistry::SetUp();
  }
};

TEST_F(EngineRegistryDeathTest, AMissingPictureEndsTheProgram) {
  const std::string name = "missing_" + std::to_string(getpid()) + ".png";
  const std::string path = folder.windows + name;
  EXPECT_EXIT(RunInEngine([&] { Register(name.c_str(), nullptr, TRUE); }), ::testing::ExitedWithCode(0),
              "pane halted\nbox owner main text " + BoxText(path) + "\n$");
  EXPECT_TRUE(LogHas("资源载入错误:" + path + "未找到"));
  EXPECT_TRUE(LogHas("图片" + path + "加载失败!"));
}

TEST_F(EngineRegistryDeathTest, RefusedFilesEndTheProgramOnDemand) {
  struct Case {
    const char* what;
    const char* file;
    Bytes bytes;
  };
  Bytes cut = ppsw::Write(ValidKeyedSprite());
  cut.pop_back();
  const Case cases[] = {
      {"a sprite cut short", "cut.pps", cut},
      {"a sprite in capitals goes to the image library", "caps.PPS", ppsw::Write(ValidKeyedSprite())},
      {"a missing global palette", "nopal.pps", ppsw::Write(GlobalPaletteSprite("nowhere", 2))},
      {"a global palette too short", "short.pps", ppsw::Write(GlobalPaletteSprite("tiny", 5))},
  };
  folder.Write("tiny.quad", ppsw::Quad("tiny", 4, Bytes(12, 0)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    folder.Write(c.file, c.bytes);
    std::string path = folder.windows + c.file;
    ToLowerGbk(path.data());
    EXPECT_EXIT(RunInEngine([&] {
                  Register("tiny.quad", nullptr, TRUE, ".quad");
                  const UINT id = Register(c.file);
                  rm->GetImage(id);
                }),
                ::testing::ExitedWithCode(0), "box owner main text " + BoxText(path) + "\n$");
  }
  EXPECT_TRUE(LogHas("pps:结构加载错误,全局调色板nowhere未在内存中!"));
  EXPECT_TRUE(LogHas("pps:结构加载错误,全局调色板tiny长度不匹配!"));
}

TEST_F(EngineRegistryDeathTest, ThreeTakenHashesEndTheProgram) {
  engine::testing::SetResourceNameHasher([](const char* name) {
    const std::string n = name;
    if (n == "A.imge") return ResourceNameHashes{10, 20, 30};
    if (n == "B.imge") return ResourceNameHashes{10, 40, 50};
    if (n == "C.imge") return ResourceNameHashes{50, 1, 2};
    return ResourceNameHashes{40, 10, 50};
  });
  folder.Write("x.png", picfiles::RgbaPng(1, 1, 1));
  const std::string line = "资源名哈希冲突:" + folder.windows + "x.png,40,10,50";
  EXPECT_EXIT(RunInEngine([&] {
                for (const char* n : {"A", "B", "C", "D"}) Register("x.png", n);
              }),
              ::testing::ExitedWithCode(0), "box owner main text " + BoxText(line) + "\n$");
  EXPECT_TRUE(LogHas(line));
}

// The box's own modal loop dispatches every timer of the thread. A timer of
// the test's (not the pane's) moves the manual clock inside that loop, so
// that the pane's timers fall due again and again before it, then answers
// the box with Escape. The counts are written as the process ends.
namespace box_loop {
constexpr UINT_PTR kGameTimer = 4242, kHelperTimer = 1;
constexpr int kRounds = 20;
int gameTicks = 0, updates = 0, rounds = 0;

struct TickingGame : EngineSystem {
  void OnTimer(UINT_PTR id) override { gameTicks += id == kGameTimer; }
  void OnUpdate() override { ++updates; }
};

LRESULT CALLBACK HelperProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_TIMER || wParam != kHelperTimer) return DefWindowProcA(hwnd, msg, wParam, lParam);
  if (++rounds < kRounds) {
    platform::clock::Advance(10);  // the pane's timers are due again, and due first
  } else {
    KillTimer(hwnd, kHelperTimer);
    platform::testing::KeyDown(VK_ESCAPE);
    platform::testing::KeyUp(VK_ESCAPE);
  }
  return 0;
}

void Report() { std::fprintf(stderr, "game ticks %d frames %d rounds %d\n", gameTicks, updates, rounds); }
}  // namespace box_loop

TEST_F(EngineRegistryDeathTest, NoTimerOfThePaneReachesTheGameBehindTheFatalBox) {
  using namespace box_loop;
  // A fresh process: the real box needs the window layer whole.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string name = "gone_" + std::to_string(getpid()) + ".png";
  EXPECT_EXIT(
      {
        platform::testing::SetMessageBoxHook(nullptr);
        platform::clock::SetManual(100000);
        engine_host::HostPane pane(0, 0, 200, 150);
        TickingGame game;
        pane.AttachEngine(&game);
        pane.Start();
        SetTimer(pane.Window(), kGameTimer, 10, nullptr);  // the game's own timer on its pane
        platform::testing::RunFor(100);
        if (gameTicks == 0 || updates == 0) std::fprintf(stderr, "the pane was not running\n");
        gameTicks = updates = 0;
        WNDCLASSA wc{};
        wc.lpfnWndProc = HelperProc;
        wc.lpszClassName = "BoxLoopHelper";
        RegisterClassA(&wc);
        HWND helper = CreateWindowExA(0, "BoxLoopHelper", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        SetTimer(helper, kHelperTimer, 10, nullptr);
        platform::clock::Advance(10);
        std::atexit(Report);
        Register(name.c_str(), nullptr, TRUE);
        std::fprintf(stderr, "still running\n");
      },
      ::testing::ExitedWithCode(0), "game ticks 0 frames 0 rounds 20\n");
}

}  // namespace

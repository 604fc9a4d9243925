// Widgets, console commands, the debug overlay and the engine's message box
// on the test host: the real renderer, device input at screen points on the
// manual clock, and a sound player that writes down the effects it is asked for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/core/engine_log.h"
#include "engine/core/engine_memory.h"
#include "engine/core/engine_system.h"
#include "engine/core/kinds.h"
#include "engine/core/seams.h"
#include "engine/core/widgets.h"
#include "engine/core/world.h"
#include "engine/render/drawing_renderer.h"
#include "engine/render/sound_player.h"
#include "engine/script/resource_manager.h"
#include "engine/script/script_interpreter.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/path_map.h"
#include "platform/user/testing.h"
#include "tests/engine/fixtures.h"
#include "tests/engine/frame_pictures.h"
#include "tests/engine/input_steps.h"
#include "tests/engine/picture_files.h"
#include "tools/engine_host/engine_host.h"

namespace {

using engine_host::HostPane;
using enginetest::BlockCounter;
namespace pt = platform::testing;
namespace fs = std::filesystem;

// The pane's top left corner on the screen. Do passes it along with each step, so steps and entity
// positions are both written in pane coordinates: "move 100,100" hits a button placed at (100,
// 100).
constexpr int kPaneX = 100, kPaneY = 50;
constexpr UINT kCommand = 3001, kOk = 3002, kCancel = 3003;

// Writes down every effect instead of playing it.
struct Effects : SoundPlayer {
  // Grows until Take empties it, so a case that checks sounds step by step has to take after each
  // step.
  std::vector<std::string> played;
  void PlayEffectName(const char* name) override { played.push_back(std::string("name ") + name); }
  void PlayEffectFile(const char* path) override { played.push_back(std::string("file ") + path); }
  // The resource type becomes part of the record, which is why the expected strings read "id 29010
  // sound".
  void PlayEffectId(UINT id, const char* type) override {
    played.push_back("id " + std::to_string(id) + " " + type);
  }
  void LoopMusic() override {}
  void CloseMusic() override {}
  void DisableBass() override {}
  // Swapping with an empty vector returns the records and clears the list in one go, so the next
  // call sees just what came later.
  std::vector<std::string> Take() {
    std::vector<std::string> p;
    p.swap(played);
    return p;
  }
};

// The engine under test, with three hooks overridden to leave a trace. Messages and boxes are kept
// as text, so a case compares them with plain strings such as "3001:7", the command id and its
// parameter.
struct Game : EngineSystem {
  std::vector<std::string> messages;  // untargeted game messages "id:parameter"
  std::vector<std::string> boxes;     // texts given to ShowMessageBox
  int hidden = 0;
  INT OnGameMessage(EngineMessage m) override {
    messages.push_back(std::to_string(m.id) + ":" + std::to_string(m.parameter));
    return 1;
  }
  // The text is copied before the base class gets the record. The call is still forwarded, so the
  // real box is built and its entities and buttons can be examined.
  void ShowMessageBox(MessageBoxRecord* record) override {
    boxes.push_back(record->text);
    EngineSystem::ShowMessageBox(record);
  }
  void OnHiddenCommand() override { ++hidden; }
  std::vector<std::string> Take() {
    std::vector<std::string> m;
    m.swap(messages);
    return m;
  }
};

// Reads a whole file through the platform's path mapping. A file that can't be opened gives an
// empty string, so a check that some text is absent from the log also passes when no log was
// written.
std::string ReadAll(const std::string& gbkPath) {
  std::ifstream f(platform::MapPath(gbkPath), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Builds a running engine in a pane for each case. SetUp fixes the clock, screen and seams before
// the engine exists, and TearDown undoes them in an order that lets the pane go before the engine
// it is attached to.
struct Widgets : ::testing::Test {
  // The year here is a placeholder that SetUp replaces. The other fields stay, and the log's path
  // is derived from the whole value.
  SYSTEMTIME day{2031, 3, 0, 4, 10, 0, 0, 0};
  fs::path folder;
  // Borrowed pointer, filled in when the sound player seam runs. The player itself is handed over
  // as a unique_ptr, so this must not be used once the engine is gone.
  Effects* sound = nullptr;
  DrawingRenderer* renderer = nullptr;
  std::unique_ptr<Game> engine;
  std::unique_ptr<HostPane> pane;

  void SetUp() override {
    // The log lies beside the program, named by the day: a day of this process's
    // own, so that cases running at once in other processes never remove it.
    day.wYear = static_cast<WORD>(2100 + getpid() % 7000);
    // The clock has to show this day before the engine starts, because Log() looks for the file
    // under the same day. A process id of 12345 gives 12345 % 7000 + 2100 = 7445 as the year.
    platform::clock::SetManual(100000, day);
    std::remove(platform::MapPath(EngineLogPath(day)).c_str());
    pt::SetScreenSize(1024, 768);
    // Parks the mouse to the right of and below the 640 × 480 pane, so nothing is hovered until a
    // step moves it in.
    pt::MouseMove(1000, 750);
    folder = fs::temp_directory_path() / ("mj_engine_widgets_" + std::to_string(getpid()));
    // Clears what an earlier process with the same id may have left behind, so picture files start
    // from an empty folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Both seams capture this fixture, so they must be set before the engine is made and reset
    // before the fixture dies.
    engine::GetSeams().renderer = [this] {
      auto r = std::make_unique<DrawingRenderer>();
      renderer = r.get();
      return std::unique_ptr<Renderer>(std::move(r));
    };
    engine::GetSeams().soundPlayer = [this] {
      auto s = std::make_unique<Effects>();
      sound = s.get();
      return std::unique_ptr<SoundPlayer>(std::move(s));
    };
    engine = std::make_unique<Game>();
    pane = std::make_unique<HostPane>(kPaneX, kPaneY, 640, 480);
    // A fatal failure here makes gtest skip the test body, while TearDown still runs.
    ASSERT_TRUE(pane->AttachEngine(engine.get()));
    pane->Start();
    pt::RunUntilIdle();
  }
  void TearDown() override {
    // The pane was given a plain pointer to the engine, so it is destroyed first, and the messages
    // its end leaves are drained while the engine still exists.
    pane.reset();
    pt::RunUntilIdle();
    engine.reset();
    // Seams and clock are process-wide, so leaving them set would carry lambdas with a dead
    // fixture, and a stopped clock, into the next case.
    engine::ResetSeams();
    platform::clock::SetReal();
    fs::remove_all(folder);
    std::remove(platform::MapPath(EngineLogPath(day)).c_str());
  }
  World& W() { return engine->GetSceneWorld(); }
  std::string Log() { return ReadAll(EngineLogPath(day)); }

  // A picture of solid frames, one per colour (0xAARRGGBB), registered under
  // `name` from a PNG file of the frames stacked.
  UINT AddPicture(const char* name, WORD w, WORD h, const std::vector<uint32_t>& colours) {
    // The running number gives each picture its own file, so a case that adds several does not
    // overwrite an earlier one. The returned id is what the entity calls take as their picture.
    return enginetest::AddFramePicture(folder / ("p" + std::to_string(++pictureCount) + ".png"), name, w, h, colours,
                                       /*opaque=*/false);
  }
  int pictureCount = 0;
  // Ownership moves into the registration with the unique_ptr. The caller gets a borrowed pointer
  // and must not delete it.
  template <class T>
  T* New() {
    return RegisterEngineObject(W(), std::make_unique<T>());
  }
  // One step as enginetest::InputStep reads it, then a frame: the queue
  // drained, actions run.
  void Do(const std::string& step) {
    enginetest::InputStep(pane->Window(), {kPaneX, kPaneY}, step);
    // This time is added after each step, waits included, so "wait 400" is followed by another 40
    // before the case goes on.
    pt::RunFor(40);
  }
  // A shown Button at (x, y) on a 4-frame 40 × 20 picture.
  Button* MakeButton(INT x, INT y) {
    // The frames stand for the four states the cases check by number: 0 at rest, 1 hovered, 2
    // pressed, 3 disabled.
    AddPicture("按钮", 40, 20, {0xFF101010, 0xFF202020, 0xFF303030, 0xFF404040});
    Button* b = New<Button>();
    // EXPECT rather than ASSERT, since gtest's fatal checks return without a value and can't be
    // used in a function that returns one. The 7 is the parameter that comes back in "3001:7".
    EXPECT_TRUE(b->Create("按钮", kCommand, 7, 0));
    b->SetPos(x, y);
    b->Show();
    return b;
  }
  // Reads the state from the picture on screen rather than from the button. The button must have
  // been created, since its entity is dereferenced unchecked.
  static INT Frame(Button* b) { return PictureEntity(*b->GetEntity()).GetFrame(); }
  // An AdvancedButton gets no parameter here, so its click arrives as "3001:0".
  AdvancedButton* MakeAdvanced(INT x, INT y, INT w = 60, INT h = 30) {
    auto* b = New<AdvancedButton>();
    EXPECT_TRUE(b->Create(kCommand, x, y, w, h, TRUE));
    return b;
  }
};

// ---- Button -------------------------------------------------------------------------

TEST_F(Widgets, ButtonShowsItsStatesAndPlaysItsSounds) {
  Button* b = MakeButton(100, 100);
  // The leave sound is the boolean false: a bool names no sound, not a file "FALSE".
  b->SetSounds(ScriptValue(29010), ScriptValue(29011), ScriptValue(false));
  // The rows form one continuous session, each starting where the one before stopped, so their
  // order matters. They also show the argument order of SetSounds: press, enter, leave.
  struct Row {
    const char* step;
    INT frame;
    std::vector<std::string> sounds, messages;
  } rows[] = {
      {"move 100,100", 1, {"id 29011 sound"}, {}},
      {"ldown", 2, {"id 29010 sound"}, {}},
      {"lup", 1, {}, {"3001:7"}},  // the click posts the command once
      {"move 101,101", 1, {}, {}},
      {"out", 0, {}, {}},
  };
  for (const Row& r : rows) {
    Do(r.step);
    EXPECT_EQ(Frame(b), r.frame) << r.step;
    EXPECT_EQ(sound->Take(), r.sounds) << r.step;
    EXPECT_EQ(engine->Take(), r.messages) << r.step;
  }
  // The mouse has left by now, so enabling returns to frame 0 and not to the hovered frame 1.
  b->Enable(FALSE);
  EXPECT_EQ(Frame(b), 3);
  b->Enable(TRUE);
  EXPECT_EQ(Frame(b), 0);
  // Text names a sound file; an empty value plays nothing.
  b->SetSounds(ScriptValue("", TypeString), ScriptValue("ding.wav", TypeString), ScriptValue());
  Do("move 100,100");
  // Text goes through PlayEffectName, while the numbers above went through PlayEffectId.
  EXPECT_EQ(sound->Take(), std::vector<std::string>{"name ding.wav"});
  // The text plane follows the picture and goes with it.
  const UINT plane = b->GetTextPlaneId();
  ASSERT_NE(W().GetEntity(plane), nullptr);
  EXPECT_EQ(W().GetEntity(plane)->GetX(), 100);
  // Counted just before Destroy. The count must drop by exactly one even though two entities go,
  // the picture and its text plane.
  const UINT controls = static_cast<UINT>(W().GetControlCount());
  b->Destroy();
  EXPECT_EQ(W().GetEntity(plane), nullptr);
  EXPECT_EQ(W().GetControlCount(), controls - 1);
}

TEST_F(Widgets, AHotKeyReachesAButtonOnlyThroughTheKeyTarget) {
  Button* b = MakeButton(100, 100);
  // 'K' is key code 75, so the steps below send 75 for the hot key and 74, 'J', for a key that
  // must be ignored.
  b->SetHotKey('K');
  b->SetSounds(ScriptValue(29010), ScriptValue(), ScriptValue());
  b->SetControlSlot(IE_KEYDOWN, 0, 0);
  Do("keydown 75");
  EXPECT_EQ(engine->Take(), std::vector<std::string>{});  // not the key target yet
  b->TakeKeys();
  Do("keydown 74");  // another key
  EXPECT_EQ(engine->Take(), std::vector<std::string>{});
  Do("keydown 75");
  EXPECT_EQ(engine->Take(), std::vector<std::string>{"3001:7"});
  EXPECT_EQ(sound->Take(), std::vector<std::string>{"id 29010 sound"});
  b->Hide();
  Do("keydown 75");
  EXPECT_EQ(engine->Take(), std::vector<std::string>{});  // hidden
  // Shown again before the keys are dropped, so that the silence after the last key press comes
  // from DropKeys and not from the button being hidden.
  b->Show();
  b->DropKeys();
  Do("keydown 75");
  EXPECT_EQ(engine->Take(), std::vector<std::string>{});
}

TEST_F(Widgets, WidgetOperationsWithoutAnEntityDoNothing) {
  // Each call below has to cope with a null entity on its own; none of them may create one as a
  // side effect.
  Button* b = New<Button>();  // never created: no entity
  b->SetPos(1, 2);
  b->Show();
  b->Enable(FALSE);
  b->SetStateImage(2);
  b->UpdateHover();
  EXPECT_EQ(b->GetEntity(), nullptr);
  // No picture of that name: nothing is made.
  const size_t entities = W().GetEntityCount();
  EXPECT_FALSE(b->Create("no such picture", 1, 0, 0));
  EXPECT_EQ(b->GetEntity(), nullptr);
  // A failed Create must not leave a half-made entity in the world, so the count is compared and
  // not just the button's pointer.
  EXPECT_EQ(W().GetEntityCount(), entities);
}

TEST_F(Widgets, APictureEntityOfAGivenFrameStepsOnFromIt) {
  const UINT id = AddPicture("帧", 8, 4, {0xFF101010, 0xFF202020, 0xFF303030});
  // Frames are stacked downwards, so frame 1 of this 8 × 4 picture begins at sourceY 4 and frame 2
  // at 8.
  const PictureRef r = engine->GetPictureFrameRect(id, 1);
  Entity* e = engine->CreatePictureEntityEx(3, 50, 60, id, r.sourceX, r.sourceY, 0, 0, 1, 0, kNoTint);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->IsVisible());
  EXPECT_EQ(e->GetWidth(), 8);  // sizes below 1: the picture's width and frame height
  EXPECT_EQ(e->GetHeight(), 4);
  PictureEntity picture(*e);
  EXPECT_EQ(picture.GetFrame(), 1);
  EXPECT_EQ(picture.Data()->sourceY, 4);
  picture.NextFrame();
  EXPECT_EQ(picture.GetFrame(), 2);
  EXPECT_EQ(picture.Data()->sourceY, 8);
  // The frame is taken modulo the frame count; the plain form starts at 0.
  EXPECT_EQ(PictureEntity(*engine->CreatePictureEntityEx(3, 0, 0, id, 0, 0, 8, 4, 4, 0, kNoTint)).GetFrame(), 1);
  // The source offset of 8 points at frame 2, yet the frame number reads 0: the plain form does
  // not work the number out from the offset.
  EXPECT_EQ(PictureEntity(*engine->CreatePictureEntity(3, 0, 0, id, 0, 8, 8, 4, 0, kNoTint)).GetFrame(), 0);
  // A button's picture entity starts at frame 0.
  Button* b = MakeButton(100, 100);
  EXPECT_EQ(Frame(b), 0);
}

TEST_F(Widgets, MovingAButtonUnderOrAwayFromTheMouseRetestsTheHover) {
  Button* b = MakeButton(100, 100);
  Do("move 100,100");
  EXPECT_EQ(Frame(b), 1);
  b->SetPos(300, 300);  // away from the mouse: queues 84, the tracker sees the leave
  // The hover is tested again through the message queue, so the frame can be checked only after
  // the queue has run.
  Do("wait 40");
  EXPECT_EQ(Frame(b), 0);
  EXPECT_EQ(engine->GetInputTracker()->GetState().hoveredEntity, 0u);
  b->SetPos(100, 100);  // back under it
  Do("wait 40");
  EXPECT_EQ(Frame(b), 1);
  // The mouse doesn't move here. The button has to fall back to frame 0 through hiding alone, or
  // it would still look hovered when shown again.
  b->Hide();  // hidden while hovered
  Do("wait 40");
  EXPECT_EQ(Frame(b), 0);
}

// ---- AdvancedButton -------------------------------------------------------------------

TEST_F(Widgets, AdvancedButtonStatesAlphasAndSoundsByMessage) {
  AdvancedButton* b = MakeAdvanced(100, 100);
  // Press, enter and leave in that order, as the ids in the rows below show.
  b->SetSounds(1, 2, 3);
  Entity* e = b->GetEntity();
  Control* c = b->GetControl();
  // A new button carries the hovered bit although no mouse is over it, yet it rests at alpha 0.8.
  // The alpha, not the bit, tells what the player sees.
  EXPECT_EQ(b->GetState().state, ABS_HOVERED | ABS_NORMAL);
  EXPECT_DOUBLE_EQ(e->GetAlpha(), 0.8);
  // Rows build on each other. Alpha is 0.8 at rest, 1.0 under the mouse and 0.3 when pressed or
  // disabled. After IE_LUP the hovered bit is gone but alpha stays at 1.0 until IE_LEAVE.
  struct Row {
    UINT message;
    UINT state;
    double alpha;
    std::vector<std::string> sounds;
  } rows[] = {
      {IE_ENTER, ABS_HOVERED, 1.0, {"id 2 sound"}},
      {IE_LDOWN, ABS_HOVERED | ABS_PRESSED, 0.3, {"id 1 sound"}},
      {IE_LUP, ABS_NORMAL, 1.0, {}},
      {IE_LEAVE, ABS_NORMAL, 0.8, {"id 3 sound"}},
      {EM_DISABLED, ABS_NORMAL | ABS_PRESSED, 0.3, {}},
      {EM_ENABLED, ABS_NORMAL, 0.8, {}},
  };
  for (const Row& r : rows) {
    // Messages are handed straight to the control, bypassing mouse and tracker, so no frame has to
    // run and the change is checked at once.
    c->Deliver(r.message, 0);
    EXPECT_EQ(b->GetState().state, r.state) << r.message;
    EXPECT_DOUBLE_EQ(e->GetAlpha(), r.alpha) << r.message;
    EXPECT_EQ(sound->Take(), r.sounds) << r.message;
  }
  EXPECT_EQ(c->Deliver(IE_CLICK, 0), 1);
  // The click only queues the command. Without pumping, the engine's message list would still be
  // empty.
  engine->PumpMessages();
  EXPECT_EQ(engine->Take(), std::vector<std::string>{"3001:0"});
  InputState at;
  at.mouseX = 200, at.mouseY = 150;
  // The message parameter carries the address of the input state, so the state has to stay alive
  // during the call. The entity lands on the mouse point itself.
  c->Deliver(IE_LDRAG, reinterpret_cast<UINT_PTR>(&at));
  EXPECT_EQ(e->GetX(), 200);
  EXPECT_EQ(e->GetY(), 150);
  c->Deliver(ABM_SET_CAPTION, reinterpret_cast<UINT_PTR>("确定"));
  EXPECT_STREQ(b->GetCaption(), "确定");
  EXPECT_EQ(c->Deliver(IE_CLICK + 100, 0), 1);  // not a widget message
}

TEST_F(Widgets, AHiddenAdvancedButtonRefreshesToItsRestingAlpha) {
  AdvancedButton* b = MakeAdvanced(100, 100);
  Entity* e = b->GetEntity();
  // Pressed first, so that Refresh has a state and an alpha of 0.3 to bring back to rest.
  b->GetControl()->Deliver(IE_LDOWN, 0);
  b->Hide();
  b->Refresh();
  EXPECT_EQ(b->GetState().state, ABS_NORMAL);
  EXPECT_DOUBLE_EQ(e->GetAlpha(), 0.8);  // clickable
  // Clearing the click slot is what makes the button count as not clickable. The same refresh then
  // rests at 0.3 instead of 0.8.
  b->GetControl()->SetSlot(IE_CLICK, 0, 0, 0);
  b->GetControl()->Deliver(EM_REFRESH, 0);
  EXPECT_DOUBLE_EQ(e->GetAlpha(), 0.3);  // not clickable
}

TEST_F(Widgets, AdvancedButtonDrawsBackgroundBorderPictureAndCaption) {
  AdvancedButton* b = MakeAdvanced(100, 100, 40, 20);
  CanvasEntity canvas(*b->GetEntity());
  // A COLORREF keeps red in its lowest byte, while canvas pixels are 0xAARRGGBB, so 0x0000FF here
  // reads back as 0xFFFF0000. The pixels are read after the next call, which passes TRUE.
  b->SetBackground(0x0000FF, FALSE);
  b->SetBorderColor(0x00FF00, TRUE);
  EXPECT_EQ(canvas.GetPixel(0, 0), 0xFF00FF00u);    // the border
  EXPECT_EQ(canvas.GetPixel(20, 10), 0xFFFF0000u);  // red fill inside
  // Magenta works as "no colour" for the border, so the corner shows the background fill again.
  b->SetBorderColor(0xFF00FF, TRUE);
  EXPECT_EQ(canvas.GetPixel(0, 0), 0xFFFF0000u);  // no border
  const UINT blue = AddPicture("蓝", 4, 4, {0xFF0000FF});
  b->SetPicture(PictureRef{blue, 0, 0, 4, 4, nullptr}, 0.0, 1.0, TRUE);
  EXPECT_EQ(canvas.GetPixel(20, 10), 0xFF0000FFu);  // stretched over the canvas
  b->SetBackground(0x000000, FALSE);
  b->SetTextColor(0xFFFFFF, FALSE);
  b->SetCaption("确定", TRUE);
  // Neither the black background nor the blue picture contains white, so each white pixel counted
  // belongs to the caption. The low threshold leaves the exact glyph shapes open.
  int lit = 0;
  for (INT y = 0; y < 20; ++y)
    for (INT x = 0; x < 40; ++x) lit += canvas.GetPixel(x, y) == 0xFFFFFFFFu;
  EXPECT_GT(lit, 10);
}

TEST_F(Widgets, CaptionsAndStateCopiesStayInTheirBounds) {
  AdvancedButton* b = MakeAdvanced(100, 100);
  // 2 + 2 × 150 bytes: the 255th byte would split a character.
  std::string text = "ab";
  for (int i = 0; i < 150; ++i) text += "中";
  // The text is 302 bytes and the caption holds 255. "ab" and 126 characters make 254 bytes, and
  // the next character would end at 256, so the cut falls at 254.
  b->SetText(0, 0, text.c_str(), TRUE);
  EXPECT_EQ(std::string(b->GetCaption()), text.substr(0, 254));
  // With single-byte characters nothing can be split, so the caption fills up to the full 255.
  b->SetText(0, 0, std::string(300, 'x').c_str(), FALSE);
  EXPECT_EQ(std::strlen(b->GetCaption()), 255u);

  Control* c = b->GetControl();
  AdvancedButtonState copy;
  b->SetUserValue(42);
  EXPECT_EQ(c->Deliver(ABM_GET_STATE, reinterpret_cast<UINT_PTR>(&copy)), 0);
  EXPECT_EQ(copy.userValue, 42u);
  // Filling the whole array leaves no terminator, so the button has to end the string in its own
  // copy. A length of 255 shows that it does.
  std::memset(copy.caption, 'y', sizeof copy.caption);  // not terminated
  copy.userValue = 7;
  // Any non-null pointer will do here; it is set so that the button dropping it can be seen.
  copy.picture.pixels = reinterpret_cast<const BYTE*>(&copy);
  EXPECT_EQ(c->Deliver(ABM_SET_STATE, reinterpret_cast<UINT_PTR>(&copy)), 0);
  EXPECT_EQ(std::strlen(b->GetCaption()), 255u);
  EXPECT_EQ(b->GetUserValue(), 7u);
  EXPECT_EQ(b->GetState().picture.pixels, nullptr);  // no pointer of the caller's kept

  BYTE in[6] = {1, 2, 3, 4, 5, 6};
  ButtonBlock set{in, sizeof in};
  EXPECT_EQ(c->Deliver(ABM_SET_BLOCK, reinterpret_cast<UINT_PTR>(&set)), 0);
  in[0] = 9;  // the button keeps its own copy
  BYTE out[4] = {};
  // The size works both ways: it tells the button how much room there is and returns how much was
  // written, here 4 of the 6 stored bytes.
  ButtonBlock get{out, sizeof out};
  EXPECT_EQ(c->Deliver(ABM_GET_BLOCK, reinterpret_cast<UINT_PTR>(&get)), 0);
  EXPECT_EQ(get.size, 4u);  // only what the caller's buffer holds
  EXPECT_EQ(std::vector<BYTE>(out, out + 4), (std::vector<BYTE>{1, 2, 3, 4}));
  // A null block is accepted and answered with 0 like the other calls.
  EXPECT_EQ(c->Deliver(ABM_GET_BLOCK, 0), 0);
}

// ---- BUTTONFRAME ------------------------------------------------------------------------

struct Frames : Widgets {
  // The order is left cap, right cap, middle. The array is declared before the set built from it,
  // and its elements are filled in SetUp, once there is an engine to register pictures with.
  PictureRef refs[3];
  ButtonFramePictures set{refs};
  void SetUp() override {
    Widgets::SetUp();
    refs[0] = GetRef(AddPicture("左", 10, 30, {0xFF800000}));
    refs[1] = GetRef(AddPicture("右", 12, 30, {0xFF008000}));
    refs[2] = GetRef(AddPicture("中", 40, 30, {0xFF000080}));
  }
  PictureRef GetRef(UINT id) { return engine->GetPictureFrameRect(id, 0); }
  // A picture button (a plain control on a picture entity) of 30 × 30.
  Control* PictureButton() {
    const UINT id = AddPicture("钮", 30, 30, {0xFF808080});
    // Width and height of 0 take the picture's own 30 × 30. The last argument is the tint that the
    // fade case later reads back.
    Entity* e = engine->CreatePictureEntity(kTopLayer, 0, 0, id, 0, 0, 0, 0, 0, 0xFF00FF);
    e->Show();
    Control* c = W().ApplyControl(e->GetId(), 0);
    c->SetSlot(IE_LEAVE, SC_LEAVE, 0, 0);
    return c;
  }
  // Makes a bar centred on (x, y) with one 40 wide piece per slot, so its width is 40 × count +
  // 22.
  BUTTONFRAME* Bar(INT count, INT x, INT y) {
    BUTTONFRAME* f = engine->CreateButtonFrame(count, &set);
    f->SetPos(x, y);
    f->Show();
    return f;
  }
};

TEST_F(Frames, PiecesAndSlotsFollowTheFramePictures) {
  BUTTONFRAME* f = Bar(3, 200, 100);
  EXPECT_EQ(f->GetWidth(), 3 * 40 + 12 + 10);
  EXPECT_EQ(f->GetHeight(), 30);
  // Slot offsets are the middle pieces' centres from the plane's centre.
  const INT left = 200 - (f->GetWidth() + 1) / 2;
  // For three slots the width is 142 and the left edge 200 - 143 / 2 = 129. The slot centres are
  // then 159, 199 and 239, which gives offsets of -41, -1 and 39.
  for (INT i = 0; i < 3; ++i) EXPECT_EQ(200 + f->GetSlotRecord(i).dx, left + 10 + 40 * i + 20) << i;
  Control* a = PictureButton();
  // Attaching places the button on its slot's centre and lifts it two layers above the plane, so
  // it is drawn over the bar.
  f->OnButton(1, a);
  Entity* e = W().GetEntity(a->entityId);
  EXPECT_EQ(e->GetX(), 200 + f->GetSlotRecord(1).dx);
  EXPECT_EQ(e->GetZ(), f->GetEntity()->GetZ() + 2);
  f->MoveBy(5, 0);  // the buttons follow the plane
  EXPECT_EQ(e->GetX(), 205 + f->GetSlotRecord(1).dx);
  EXPECT_EQ(f->GetButton(1), a);
  // Taking a button off hands the control back without deleting or moving it. It merely stops
  // following the bar.
  EXPECT_EQ(f->OffButton(1), a);
  EXPECT_EQ(f->GetButton(1), nullptr);
  f->MoveBy(5, 0);
  EXPECT_EQ(e->GetX(), 205 + f->GetSlotRecord(1).dx);  // no longer attached
}

TEST_F(Frames, OutOfRangeSlotsAreLoggedAndDeletedButtonsEmptyTheirSlots) {
  BUTTONFRAME* f = Bar(2, 200, 100);
  // Two slots make 0 and 1 the valid indices, so 2 and -1 lie just outside on either side.
  EXPECT_EQ(f->GetButton(2), nullptr);
  EXPECT_EQ(f->GetButton(-1), nullptr);
  EXPECT_EQ(f->OffButton(5), nullptr);
  f->OnButton(2, PictureButton());
  // These errors reach the file although the case never sends "/logon"; they do not depend on the
  // console's logging switch.
  const std::string log = Log();
  EXPECT_NE(log.find("BUTTONFRAME::GetButton错误,一个越界的请求"), std::string::npos);
  EXPECT_NE(log.find("BUTTONFRAME::OffButton()错误,一个越界的请求"), std::string::npos);
  EXPECT_NE(log.find("BUTTONFRAME::OnButton()错误,一个越界的请求"), std::string::npos);
  Control* a = PictureButton();
  f->OnButton(0, a);
  W().DeleteControl(a->id);  // the frame holds an id, not the control
  EXPECT_EQ(f->GetButton(0), nullptr);
  // Placing the buttons again has to skip the slot whose control is gone.
  EXPECT_EQ(f->Place(), 0);
  // A frame not yet initialised refuses its slots.
  BUTTONFRAME* bare = New<BUTTONFRAME>();
  // The object is registered but was not built by CreateButtonFrame, so the bar has no plane yet.
  // The call must end in a log line.
  bare->SetSlot(IE_ENTER, IE_ENTER, bare->GetControlId());
  EXPECT_NE(Log().find("按键框控件设定错误，框体尚未初始化"), std::string::npos);
}

TEST_F(Frames, SetButtonCountKeepsOrDeletesTheButtonsThatNoLongerFit) {
  // Mode 0 leaves the controls that no longer fit alive in the world, and mode 1 deletes them.
  for (INT mode : {0, 1}) {
    SCOPED_TRACE(mode);
    BUTTONFRAME* f = Bar(5, 300, 200);
    std::vector<UINT> ids;
    for (INT i = 0; i < 5; ++i) {
      Control* c = PictureButton();
      ids.push_back(c->id);
      f->OnButton(i, c);
    }
    EXPECT_EQ(f->SetButtonCount(-1, nullptr, mode), -1);  // nothing changes
    EXPECT_EQ(f->SetButtonCount(5, &set, mode), -1);
    // Returns how many slots were removed, 5 - 3 = 2. Without new pictures the bar keeps its old
    // ones, which the unchanged width formula confirms.
    EXPECT_EQ(f->SetButtonCount(3, nullptr, mode), 2);
    EXPECT_EQ(f->GetSlotCount(), 3);
    EXPECT_EQ(f->GetWidth(), 3 * 40 + 22);
    for (INT i = 0; i < 3; ++i) EXPECT_EQ(f->GetButton(i)->id, ids[static_cast<size_t>(i)]);
    // Looked up by id, because in mode 1 the control no longer exists and a kept pointer would
    // dangle.
    EXPECT_EQ(W().GetControl(ids[3]) == nullptr, mode == 1);
    EXPECT_EQ(W().GetControl(ids[4]) == nullptr, mode == 1);
    f->Destroy();
  }
}

TEST_F(Frames, AHoverFadingFrameDisablesBeforeFadingOutAndEnablesAfterFadingIn) {
  BUTTONFRAME* f = Bar(2, 300, 200);
  f->SetFlags(BF_HOVER_FADE | BF_REENABLE_ON_REFRESH);
  // The bar targets itself with its enter and leave slots, so the hover fade is driven by its own
  // control.
  f->SetSlot(IE_ENTER, IE_ENTER, f->GetControlId());
  f->SetSlot(IE_LEAVE, IE_LEAVE, f->GetControlId());
  // One button of each kind, because they are disabled differently: the AdvancedButton also shows
  // it in its state bits, the picture button just in its control.
  AdvancedButton* b = MakeAdvanced(0, 0, 30, 30);
  Control* p = PictureButton();
  f->OnButton(0, b->GetControl());
  f->OnButton(1, p);
  Entity* plane = f->GetEntity();
  // The bar is 102 wide and starts at 300 - 51 = 249, so x = 252 lies in the left cap. The first
  // button covers 264 to 294.
  Do("move 252,200");  // the left cap: inside the plane, on no button
  EXPECT_TRUE(f->IsHovered());
  Do("wait 400");
  EXPECT_DOUBLE_EQ(plane->GetAlpha(), 1.0);
  EXPECT_TRUE(p->enabled);
  // The bar is 30 high around y = 200, so y = 400 is well below it.
  Do("move 300,400");  // out
  EXPECT_FALSE(f->IsHovered());
  EXPECT_FALSE(p->enabled);  // at once, before the fade has run down
  EXPECT_FALSE(b->GetControl()->enabled);
  EXPECT_EQ(b->GetState().state & ABS_PRESSED, ABS_PRESSED);
  Do("wait 400");
  EXPECT_DOUBLE_EQ(plane->GetAlpha(), 0.0);
  Do("move 252,200");  // back in: the buttons wait for the fade to finish
  EXPECT_FALSE(p->enabled);
  // Buttons become usable only at full alpha, so a click can't reach one on a bar that is still
  // fading in.
  Do("wait 400");
  EXPECT_DOUBLE_EQ(plane->GetAlpha(), 1.0);
  EXPECT_TRUE(p->enabled);
  EXPECT_TRUE(b->GetControl()->enabled);
  // The table game's own check with the current mouse state.
  EXPECT_EQ(f->CheckHover(engine->GetMouseState()), 1);
  EXPECT_TRUE(f->IsHovered());
}

TEST_F(Frames, FadeButtonFrameReenablesPictureButtonsThroughCallback67) {
  // Declared first, so that the message blocks made by both fades are counted from the start.
  BlockCounter blocks;
  BUTTONFRAME* f = Bar(2, 300, 200);
  Control* p = PictureButton();
  f->OnButton(0, p);
  // Finds the entity anew on each call, so it reads the tint as it is at that moment.
  auto tint = [&] { return PictureEntity(*W().GetEntity(p->entityId)).GetBackColor(); };
  engine->FadeButtonFrame(f, -0.5, 0.0);
  // Disabling happens inside the call, before a single frame has run, while the tint keeps the
  // value the button was made with.
  EXPECT_FALSE(p->enabled);
  EXPECT_EQ(tint(), 0xFF00FFu);
  Do("wait 200");
  EXPECT_DOUBLE_EQ(f->GetEntity()->GetAlpha(), 0.0);
  engine->FadeButtonFrame(f, 0.5, 1.0);
  Do("wait 200");
  // 67 came: tint 0, enabled, and its leave slot posted with no input state.
  EXPECT_DOUBLE_EQ(f->GetEntity()->GetAlpha(), 1.0);
  EXPECT_TRUE(p->enabled);
  EXPECT_EQ(tint(), 0u);
  EXPECT_EQ(blocks.releases, blocks.made);
  // Equal totals alone could hide one block released twice and another not at all, so each block
  // is checked for exactly one release.
  for (const auto& [block, times] : blocks.released) EXPECT_EQ(times, 1) << block;

  // A fade whose frame goes before it completes, and a stale 67: nothing happens.
  engine->FadeButtonFrame(f, 0.1, 1.0);
  // The id is saved because the frame can't be asked for it once Destroy has run.
  const UINT frameControl = f->GetControlId();
  f->Destroy();
  Do("wait 400");
  W().PostToQueue(67, frameControl);
  engine->PumpMessages();
  EXPECT_EQ(W().GetControl(frameControl), nullptr);
}

// ---- console and overlay ----------------------------------------------------------------

TEST_F(Widgets, ConsoleCommandsAreMatchedWhole) {
  // The rows run in order on one engine. Those expecting 0 differ from a real command in case, by
  // a space or line end, or by being shorter or longer. "/endgame" is left to its own case because
  // it ends the message loop.
  struct Row {
    const char* text;
    INT handled;
  } rows[] = {
      {"/showsystem", 1}, {"/logon", 1}, {"/logoff", 1}, {"/showfps", 1}, {"/hidefps", 1},
      {"/invalidate need", 1}, {"/invalidate fullscreen", 1}, {"/show invalidatearea", 1},
      {"/hide invalidatearea", 1}, {"/showgameset", 1}, {"/velvetfox", 1},
      {"/LOGON", 0}, {"/logon ", 0}, {" /logon", 0}, {"/log", 0}, {"/invalidate", 0}, {"", 0},
      {"/endgames", 0}, {"/showfps\n", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(engine->OnConsoleCommand(r.text), r.handled) << r.text;
  EXPECT_EQ(engine->OnConsoleCommand(nullptr), 0);
  // Exactly one command in the whole table may reach the hidden hook, and the refused rows must
  // not.
  EXPECT_EQ(engine->hidden, 1);
}

TEST_F(Widgets, LoggingFollowsTheConsole) {
  // Nothing has been switched on yet, so this line being absent later shows that logging starts
  // off.
  engine->Log("before");
  engine->OnConsoleCommand("/logon");
  engine->Log("while on");
  engine->OnConsoleCommand("/logoff");
  engine->Log("after");
  const std::string log = Log();
  EXPECT_EQ(log.find("before"), std::string::npos);
  EXPECT_NE(log.find("while on"), std::string::npos);
  EXPECT_EQ(log.find("after"), std::string::npos);
}

TEST_F(Widgets, TheOverlayIsDrawnOnlyWhileASwitchIsOn) {
  Entity* box = engine->CreatePlane(2, 320, 240, 40, 40, 0xFFFFFF, 0);
  // The plane is created hidden, and a frame has to run before there is a finished buffer to look
  // at.
  engine->ShowEntity(box, TRUE);
  Do("wait 40");
  EXPECT_EQ(engine->GetFinishedFrame(), EngineSystem::FrameBuffer::Composition);
  // Counts the pixels of one colour in a rectangle, right and bottom edges excluded. The finished
  // buffer is looked up on each call, because the switches below change which one it is.
  auto count = [&](COLORREF colour, RECT r) {
    HDC dc = engine->GetBufferDC(engine->GetFinishedFrame());
    int n = 0;
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == colour;
    return n;
  };
  const RECT corner{0, 0, 60, 20};
  EXPECT_EQ(count(RGB(255, 0, 0), corner), 0);

  engine->OnConsoleCommand("/showfps");
  // Moving the box gives the engine something to redraw; the counts below need a new frame drawn
  // with the changed switch.
  engine->MoveEntityBy(box, 1, 0);
  Do("wait 40");
  EXPECT_EQ(engine->GetFinishedFrame(), EngineSystem::FrameBuffer::Overlay);
  EXPECT_GT(count(RGB(255, 0, 0), corner), 5);  // "FCT:n" in the overlay's red
  // The frame counter alone must not bring the redraw outlines with it.
  EXPECT_EQ(count(RGB(39, 254, 45), RECT{0, 0, 640, 480}), 0);

  engine->OnConsoleCommand("/hidefps");
  engine->OnConsoleCommand("/show invalidatearea");
  engine->MoveEntityBy(box, 1, 0);
  Do("wait 40");
  EXPECT_EQ(count(RGB(255, 0, 0), corner), 0);
  // The moved box's old and new places, outlined with the overlay pen.
  EXPECT_GT(count(RGB(39, 254, 45), RECT{290, 210, 350, 270}), 40);
  // The outlines stay around the box, so an area it never touched holds none of the pen's colour.
  EXPECT_EQ(count(RGB(39, 254, 45), RECT{0, 0, 200, 200}), 0);

  engine->OnConsoleCommand("/hide invalidatearea");
  engine->MoveEntityBy(box, 1, 0);
  Do("wait 40");
  EXPECT_EQ(engine->GetFinishedFrame(), EngineSystem::FrameBuffer::Composition);
}

TEST_F(Widgets, FullScreenRedrawRepaintsWhatDirtyRedrawLeaves) {
  Entity* box = engine->CreatePlane(2, 320, 240, 20, 20, 0xFFFFFF, 0);
  engine->ShowEntity(box, TRUE);
  Do("wait 40");
  HDC composition = engine->GetBufferDC(EngineSystem::FrameBuffer::Composition);
  for (const char* mode : {"/invalidate need", "/invalidate fullscreen"}) {
    engine->OnConsoleCommand(mode);
    // Written behind the engine's back, so no redraw area covers it. It survives while just the
    // changed parts are painted and vanishes when the whole frame is.
    SetPixel(composition, 10, 10, RGB(1, 2, 3));  // a stray pixel far from the box
    engine->MoveEntityBy(box, 1, 0);
    Do("wait 40");
    const bool full = std::strcmp(mode, "/invalidate fullscreen") == 0;
    EXPECT_EQ(GetPixel(composition, 10, 10) == RGB(1, 2, 3), !full) << mode;
  }
}

TEST_F(Widgets, EndGamePostsQuitToTheMainWindow) {
  EXPECT_EQ(engine->OnConsoleCommand("/endgame"), 1);
  MSG m;
  int dispatched = 0;
  // The host's loop ends on the quit message.
  while (GetMessageA(&m, nullptr, 0, 0)) {
    DispatchMessageA(&m);
    // Stops the case if messages keep coming without the quit among them.
    ASSERT_LT(++dispatched, 100000);
  }
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
}

TEST_F(Widgets, StatisticsAndSettingsBoxesShowTheirCounts) {
  // Tracked memory counts its blocks, not their bytes.
  ResourceManager* rm = ResourceManager::GetInstance();
  // Two blocks of 1024 bytes together, so a box showing bytes instead of the number of blocks
  // would not match.
  void* blocks[] = {rm->NewMemRes(1000), rm->NewMemRes(24)};
  // Built while both blocks are still held, so that it matches the count at the moment the command
  // runs.
  const std::string memory = " 系统内存：<color=255>" + std::to_string(rm->GetMemResCount()) + "<color=16777215;break>";
  engine->OnConsoleCommand("/showsystem");
  // Freed before the first ASSERT, which could otherwise leave the function with the blocks still
  // tracked.
  for (void* b : blocks) rm->FreeMemRes(b);
  ASSERT_EQ(engine->boxes.size(), 1u);
  const std::string& stats = engine->boxes[0];
  EXPECT_NE(stats.find(memory), std::string::npos) << stats;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // check.
  EXPECT_EQ(stats.rfind("<rightmargin=20;leftmargin=20> 实体：<color=255>", 0), 0u);
  EXPECT_NE(stats.find(" 运行脚本：<color=255>0<color=16777215;break>"), std::string::npos);
  engine->OnConsoleCommand("/showgameset");
  ASSERT_EQ(engine->boxes.size(), 2u);
  // The marks stay as they are: the text renderer shows them literally.
  EXPECT_EQ(engine->boxes[1].rfind("屏幕逻辑宽度:/c(255)640/c(16777215)/n 屏幕逻辑高度:/c(255)480", 0), 0u);
  EXPECT_NE(engine->boxes[1].find("鼠标移动速度:/c(255)5/c(16777215)/n"), std::string::npos);
}

// ---- message box --------------------------------------------------------------------------

TEST_F(Widgets, MessageBoxFadeOutStepFollowsTheDuration) {
  // The alpha step is 10 divided by the seconds, in hundredths and cut to a whole number: 4000
  // gives 2.5, stored as -2. It stays at -10 for 1000 and below and never gets weaker than -1, or
  // long boxes would not fade at all.
  struct Row {
    UINT duration;
    INT step;  // ×100
  } rows[] = {{0, -10}, {999, -10}, {1000, -10}, {2000, -5}, {4000, -2}, {10000, -1}, {10001, -1}, {60000, -1}};
  for (const Row& r : rows) {
    // Without buttons the return value is the id of the fade-out action, which FindAction takes
    // below.
    const UINT out = engine->MessageBoxText("abc", 0, r.duration, 100, 100, 100, 80, 0, 0, 0);
    ASSERT_NE(out, 0u);
    W().RunActions();  // the pending fade-out becomes live
    const ApplyRecord* rec = W().FindAction(out);
    ASSERT_NE(rec, nullptr) << r.duration;
    EXPECT_EQ(rec->header.Int(7), r.step) << r.duration;
  }
}

TEST_F(Widgets, ABoxWithoutButtonsGoesAfterItsFades) {
  const size_t entities = W().GetEntityCount();
  const UINT out = engine->MessageBoxText("你好", 0, 1000, -1000, -1000, 100, 80, 0, 0, 0);
  // 999999 is what a box with an OK button returns. This one has a fade-out to report instead.
  EXPECT_NE(out, 999999u);
  EXPECT_EQ(W().GetEntityCount(), entities + 1);
  Do("wait 400");  // fading in: still there
  EXPECT_EQ(W().GetEntityCount(), entities + 1);
  Do("wait 1000");
  EXPECT_EQ(W().GetEntityCount(), entities);
}

TEST_F(Widgets, OkPostsItsMessageAndTakesTheBoxWithItsButtons) {
  int deletions = 0;
  std::vector<std::string> got;
  auto* owner = new enginetest::Owner();
  // The owner is handed to the world next and outlives this function, so these addresses of local
  // variables have to be cleared again at the end.
  owner->deletions = &deletions;
  owner->log = &got;
  RegisterEngineObject(W(), std::unique_ptr<enginetest::Owner>(owner));
  // Counted after the owner is registered, so the later comparisons see just the box and its
  // button.
  const size_t entities = W().GetEntityCount(), controls = W().GetControlCount(), objects = W().GetObjectCount();
  EXPECT_EQ(engine->MessageBoxText("请确认", MB_BOX_OK, 1000, 320, 240, 100, 80, kOk, kCancel,
                                   owner->GetControlId()),
            999999u);
  EXPECT_EQ(W().GetEntityCount(), entities + 2);  // the box and its OK button
  EXPECT_EQ(W().GetObjectCount(), objects + 1);
  // Five times the given duration, which shows that a box with a button ignores it.
  Do("wait 5000");  // it stays until a button closes it
  ASSERT_EQ(W().GetEntityCount(), entities + 2);
  // The OK button sits one line above the box's bottom, at its centre.
  Entity* box = nullptr;
  // The call returned no entity id, so the box is found by its shape: a canvas with exactly one
  // child.
  for (UINT id = 1; id < 1000 && !box; ++id)
    if (Entity* e = W().GetEntity(id); e && e->GetChildCount() == 1 && e->GetKind() == BIT_CANVAS) box = e;
  ASSERT_NE(box, nullptr);
  Entity* ok = box->GetChild(0);
  EXPECT_EQ(ok->GetX(), box->GetX());
  EXPECT_EQ(ok->GetY(), box->GetBottom() - 20);
  // The entity is one line taller than its canvas (the text fitted, and two
  // lines for the button).
  const CanvasData* canvas = CanvasEntity(*box).Data();
  EXPECT_EQ(box->GetWidth(), canvas->width);
  EXPECT_EQ(box->GetHeight(), canvas->height + 20);
  EXPECT_DOUBLE_EQ(box->GetAlpha(), 1.0);
  Do("move " + std::to_string(ok->GetX()) + "," + std::to_string(ok->GetY()));
  Do("ldown");
  Do("lup");
  // The message goes to the control named in the call, so it appears in the owner's list and not
  // in the engine's.
  EXPECT_EQ(got, std::vector<std::string>{"3002:0"});
  EXPECT_EQ(W().GetEntityCount(), entities);
  EXPECT_EQ(W().GetControlCount(), controls);
  EXPECT_EQ(W().GetObjectCount(), objects);
  // Closing the box must not take its target along.
  EXPECT_EQ(deletions, 0);
  // The owner is destroyed with the engine in TearDown, when both locals are gone. Without this it
  // would write through dangling pointers.
  owner->deletions = nullptr;
  owner->log = nullptr;
}

TEST_F(Widgets, OkAndCancelSitAtThirdsAndCancelPostsItsOwnMessage) {
  // With 0 as the target, the answer goes to the engine itself and shows up in engine->Take().
  engine->MessageBoxText("两个按钮的对话框", MB_BOX_OK | MB_BOX_CANCEL, 1000, 320, 240, 100, 80, kOk, kCancel, 0);
  Entity* box = nullptr;
  for (UINT id = 1; id < 1000 && !box; ++id)
    if (Entity* e = W().GetEntity(id); e && e->GetChildCount() == 2) box = e;
  ASSERT_NE(box, nullptr);
  // Kept because the box is deleted by the click, after which the pointer must not be used.
  const UINT boxId = box->GetId();
  Entity* ok = box->GetChild(0);
  Entity* cancel = box->GetChild(1);
  EXPECT_EQ(ok->GetX(), box->GetLeft() + box->GetWidth() / 3);
  EXPECT_EQ(cancel->GetX(), box->GetLeft() + box->GetWidth() * 2 / 3);
  // Lets the box fade in before the mouse goes to the button.
  Do("wait 400");
  Do("move " + std::to_string(cancel->GetX()) + "," + std::to_string(cancel->GetY()));
  Do("ldown");
  Do("lup");
  EXPECT_EQ(engine->Take(), std::vector<std::string>{"3003:0"});
  EXPECT_EQ(W().GetEntity(boxId), nullptr);
}

TEST_F(Widgets, ALongTextIsCutAtACharacterBoundary) {
  std::string text = "ab";
  while (text.size() < 2000) text += "中";
  engine->MessageBoxText(text.c_str(), 0, 1000, -1000, -1000, 100, 80, 0, 0, 0);
  // Checked with ASSERT because the lines below index the list.
  ASSERT_EQ(engine->boxes.size(), 1u);
  EXPECT_EQ(engine->boxes[0].size(), 1022u);  // 2 + 2 × 510; the 1023rd byte would split a character
  EXPECT_TRUE(engine->boxes[0] == text.substr(0, 1022));
  std::string ascii(2000, 'x');
  engine->MessageBoxText(ascii.c_str(), 0, 1000, -1000, -1000, 100, 80, 0, 0, 0);
  // Single-byte text uses the full limit of 1023 bytes, one more than the text that had to stop
  // before a two-byte character.
  EXPECT_EQ(engine->boxes[1].size(), 1023u);
}

TEST_F(Widgets, Callback88ShowsItsTextInABoxWithOk) {
  BlockCounter blocks;
  const char text[] = "网络提示";
  // The size includes the terminating zero, so the receiver finds a complete string in the block.
  void* block = NewMessageBlock(sizeof text);
  std::memcpy(block, text, sizeof text);
  const size_t objects = W().GetObjectCount();
  // The block travels as a bare address in the message parameter. Whoever handles 88 has to
  // release it, so the test does not.
  W().PostToQueue(88, reinterpret_cast<UINT_PTR>(block));
  engine->PumpMessages();
  EXPECT_EQ(engine->boxes, std::vector<std::string>{"网络提示"});
  // Showing the text must release the block exactly once, neither leaking it nor freeing it twice.
  EXPECT_EQ(blocks.Count(reinterpret_cast<UINT_PTR>(block)), 1);
  EXPECT_EQ(W().GetObjectCount(), objects + 1);  // the OK button
}

}  // namespace

// Input on the test host: device input at screen points on the manual clock,
// each row of a script listing the events the root input control and each
// entity's control receive.
#include <gtest/gtest.h>


#include "engine/core/engine_system.h"
#include "platform/user/testing.h"
#include "tests/engine/fixtures.h"
#include "tests/engine/input_steps.h"
#include "tools/engine_host/engine_host.h"

namespace {

using engine_host::HostPane;
using enginetest::BlockCounter;
namespace pt = platform::testing;

// Runs scripts of user input against an engine in a host pane and compares, step by step, the
// events that reach the root and the entities' controls. The fixture sends the events to one
// logging object under message ids that hold both the sender and the event code, so a single list
// shows the order of delivery across senders. A script row performs its step, lets the queue drain
// and empties the log, so it lists what that step alone caused. The clock is manual, so hovers,
// key holds and double clicks depend on the waits written in the script.
constexpr int kPaneX = 100, kPaneY = 50;  // the pane's place on the screen
// Sender 2 with code 7 travels as 5207. Codes have to stay below 100, or they would read back as
// the next sender.
constexpr UINT kLogBase = 5000;          // slot messages: kLogBase + 100 × sender + code

// A code without a case gives "?", so an unexpected message shows up as a mismatch in its row and
// is not lost.
const char* EventName(UINT code) {
  switch (code) {
    case IE_MOVE: return "MOVE";
    case IE_ENTER: return "ENTER";
    case IE_LEAVE: return "LEAVE";
    case IE_LDOWN: return "LDOWN";
    case IE_LUP: return "LUP";
    case IE_RDOWN: return "RDOWN";
    case IE_RUP: return "RUP";
    case IE_CLICK: return "CLICK";
    case IE_DBLCLICK: return "DBLCLICK";
    case IE_LDRAG: return "LDRAG";
    case IE_RDRAG: return "RDRAG";
    case IE_HOVER: return "HOVER";
    case IE_HOVEREND: return "HOVEREND";
    case IE_WHEELUP: return "WHEELUP";
    case IE_WHEELDOWN: return "WHEELDOWN";
    case IE_MDOWN: return "MDOWN";
    case IE_MUP: return "MUP";
    case IE_KEYHOLD: return "KEYHOLD";
    case IE_KEYDOWN: return "KEYDOWN";
    case IE_KEYUP: return "KEYUP";
    case kCommandSlot: return "COMMAND";
    default: return "?";
  }
}

// SetUp routes these codes from the root and AllBut picks from them. The command slot is not among
// them, so the test that needs it sets that slot itself.
constexpr UINT kAllEvents[] = {IE_MOVE,     IE_ENTER,     IE_LEAVE,     IE_LDOWN,  IE_LUP,   IE_RDOWN,  IE_RUP,
                               IE_CLICK,    IE_DBLCLICK,  IE_LDRAG,     IE_RDRAG,  IE_HOVER, IE_HOVEREND,
                               IE_WHEELUP,  IE_WHEELDOWN, IE_MDOWN,     IE_MUP,    IE_KEYHOLD, IE_KEYDOWN,
                               IE_KEYUP};

// Writes "<sender>:<event>" for every slot message it receives, and checks
// that each carries an input state.
struct EventLog : EngineObject {
  // A name has to be added before its sender's first message arrives, because OnMessage looks it
  // up with at(), which throws for an unknown index.
  std::vector<std::string> names;  // by sender index; 0 = root
  std::vector<std::string> events;
  // Not emptied by Take, so back() is the state of the latest event that carried one, whichever
  // step it came from.
  std::vector<InputState> states;
  INT OnMessage(EngineMessage* m) override {
    // Undoes the sum in the id: 5207 leaves 207, which is sender 2 (207 / 100) and code 7 (207 %
    // 100).
    const UINT v = m->id - kLogBase;
    events.push_back(names.at(v / 100) + ":" + EventName(v % 100));
    // Copied by value, because the block behind the parameter is released after delivery while
    // tests read the states later.
    if (m->parameter) states.push_back(*reinterpret_cast<const InputState*>(m->parameter));
    return 1;
  }
  std::vector<std::string> Take() {
    std::vector<std::string> e;
    e.swap(events);
    return e;
  }
};

// The log and the entities are plain pointers to objects that the engine's world holds, so they
// are valid only until TearDown resets the engine.
struct Input : ::testing::Test {
  enginetest::SeamCapture seams;
  std::unique_ptr<EngineSystem> engine;
  std::unique_ptr<HostPane> pane;
  EventLog* log = nullptr;
  std::map<std::string, Entity*> entities;

  // The clock turns manual before the engine and pane exist, so their timers start from a known
  // time. The pane covers screen x 100 to 739 and y 50 to 529, which leaves the parked cursor
  // outside it.
  void SetUp() override {
    platform::clock::SetManual(100000);
    pt::SetScreenSize(1024, 768);
    pt::MouseMove(1000, 750);  // away from the pane
    engine = std::make_unique<EngineSystem>();
    pane = std::make_unique<HostPane>(kPaneX, kPaneY, 640, 480);
    ASSERT_TRUE(pane->AttachEngine(engine.get()));
    pane->Start();
    // Start-up messages are drained before the log is connected, so they cannot appear in a test's
    // first row.
    pt::RunUntilIdle();
    log = RegisterEngineObject(W(), std::make_unique<EventLog>());
    // The root has to take index 0, since its ids below carry no sender part.
    log->names.push_back("root");
    for (UINT code : kAllEvents) engine->SetMouseMessage(code, kLogBase + code, log->GetControlId());
  }
  // The pane goes before the engine it is attached to, and the queue is drained between the two
  // while the engine can still take messages. The real clock comes back last, for the tests that
  // follow.
  void TearDown() override {
    pane.reset();
    pt::RunUntilIdle();
    engine.reset();
    platform::clock::SetReal();
  }
  World& W() { return engine->GetSceneWorld(); }
  RecordingRenderer& R() { return *seams.renderer; }

  // A shown interactive entity at (x, y) whose control reports `events`.
  Entity* Add(const std::string& name, INT x, INT y, INT w, INT h, std::vector<UINT> events, INT layer = 2) {
    Entity* e = W().CreateEntity(BIT_NONE, 0, x, y, w, h, 0.0, 1, TRUE, 1.0);
    e->AddToLayer(W().GetRenderer(), layer);
    Control* c = W().ApplyControl(e->GetId(), 0);
    // The size before the push is the index the new name gets, so the first entity added is sender
    // 1.
    const UINT sender = static_cast<UINT>(log->names.size());
    log->names.push_back(name);
    for (UINT code : events) c->SetSlot(code, kLogBase + 100 * sender + code, log->GetControlId(), 0);
    e->Commit();
    entities[name] = e;
    return e;
  }
  static std::vector<UINT> AllBut(std::initializer_list<UINT> left) {
    std::vector<UINT> v;
    for (UINT code : kAllEvents)
      if (std::find(left.begin(), left.end(), code) == left.end()) v.push_back(code);
    return v;
  }

  // One step of a script, as enginetest::InputStep reads it.
  void Do(const std::string& step) { enginetest::InputStep(pane->Window(), {kPaneX, kPaneY}, step); }

  struct Row {
    const char* step;
    std::vector<std::string> events;
  };
  // An empty list in a row asserts silence. Events logged before the script starts would count
  // towards its first row.
  void Script(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
      Do(r.step);
      EXPECT_EQ(log->Take(), r.events) << "after \"" << r.step << "\"";
    }
  }
};

// An entity's position is its centre: B at 200,100 with a size of 40 covers x 180 to 219 and y 80
// to 119, so 219,119 is still inside. The first move after a hover ends it for the root alone; B
// hears HOVEREND when the mouse leaves it, and the root then hears it again.
TEST_F(Input, EnterMoveLeaveAndHover) {
  Add("A", 100, 100, 40, 40, AllBut({}));
  Add("B", 200, 100, 40, 40, AllBut({}));
  Script({
      {"move 100,100", {"root:MOVE", "A:ENTER", "A:MOVE"}},
      {"move 101,100", {"root:MOVE", "A:MOVE"}},
      {"move 200,100", {"root:MOVE", "root:LEAVE", "A:LEAVE", "B:ENTER", "B:MOVE"}},
      {"wait 1500", {}},  // 15 poll ticks: not past the 1500 ms delay yet
      {"wait 100", {"root:HOVER", "B:HOVER"}},
      {"wait 1000", {}},  // reported once
      {"move 201,100", {"root:MOVE", "root:HOVEREND", "B:MOVE"}},
      {"move 400,400", {"root:MOVE", "root:HOVEREND", "root:LEAVE", "B:LEAVE", "B:HOVEREND"}},
      {"move 400,401", {"root:MOVE"}},
      {"move 220,100", {"root:MOVE"}},  // the right edge is outside
      {"move 219,119", {"root:MOVE", "B:ENTER", "B:MOVE"}},
  });
  EXPECT_EQ(engine->GetMousePos().x, 219);
  EXPECT_EQ(log->states.back().hoveredEntity, entities["B"]->GetId());
  EXPECT_EQ(log->states.back().hoveredGeometry.x, 200);
}

// The root gets CLICK with each left release here, while an entity gets it only when press and
// release both land on it. The waits of 600 ms outlast the five ticks of 100 ms in which a second
// press counts as a double click.
TEST_F(Input, ButtonsClicksAndDoubleClicks) {
  Add("A", 100, 100, 40, 40, AllBut({IE_LDRAG, IE_RDRAG}));
  Add("B", 200, 100, 40, 40, AllBut({IE_LDRAG, IE_RDRAG}));
  // Far longer than the script's waits, so no HOVER events mix into the rows.
  engine->SetHoverDelay(100000);
  Script({
      {"move 100,100", {"root:MOVE", "A:ENTER", "A:MOVE"}},
      {"ldown", {"root:LDOWN", "A:LDOWN"}},
      {"lup", {"root:LUP", "root:CLICK", "A:LUP", "A:CLICK"}},
      {"wait 300", {}},
      {"ldown", {"root:DBLCLICK", "A:DBLCLICK"}},  // within five poll ticks, no move
      // A double click captures nothing: its release only re-tests the hover.
      {"lup", {"root:LUP", "root:CLICK", "root:MOVE", "A:ENTER"}},
      {"wait 600", {}},
      {"ldown", {"root:LDOWN", "A:LDOWN"}},
      {"lup", {"root:LUP", "root:CLICK", "A:LUP", "A:CLICK"}},
      {"move 101,100", {"root:MOVE", "A:MOVE"}},  // a one-pixel move: no double click
      {"ldown", {"root:LDOWN", "A:LDOWN"}},
      {"lup", {"root:LUP", "root:CLICK", "A:LUP", "A:CLICK"}},
      // Pressed on A, released on B: neither is clicked, B hears nothing while held.
      {"wait 600", {}},
      {"ldown", {"root:LDOWN", "A:LDOWN"}},
      {"move 200,100", {"root:MOVE", "root:LDRAG", "root:LEAVE", "A:LEAVE"}},
      {"move 201,100", {"root:MOVE", "root:LDRAG"}},
      {"lup", {"root:LUP", "root:CLICK", "root:MOVE", "B:ENTER"}},
      {"rdown", {"root:RDOWN", "B:RDOWN"}},
      {"rup", {"root:RUP", "B:RUP"}},
      {"mdown", {"root:MDOWN", "B:MDOWN"}},
      {"mup", {"root:MUP", "B:MUP"}},
  });
}

TEST_F(Input, DraggingStaysWithTheEntity) {
  // The default drag behaviour moves the entity with the mouse.
  Entity* d = Add("D", 100, 100, 40, 40, {IE_ENTER, IE_LDOWN, IE_LUP, IE_CLICK});
  Control* c = W().GetControl(d->GetControlId());
  // The drag goes to the default behaviour instead of the log, so the rows show LDRAG from the
  // root only.
  c->SetSlotOffset(IE_LDRAG, kDefaultBehaviourBase, 0, 0);
  Script({
      {"move 100,100", {"root:MOVE", "D:ENTER"}},
      {"ldown", {"root:LDOWN", "D:LDOWN"}},
      {"move 130,100", {"root:MOVE", "root:LDRAG"}},
      {"move 170,90", {"root:MOVE", "root:LDRAG"}},
      {"lup", {"root:LUP", "root:CLICK", "D:LUP", "D:CLICK"}},
  });
  // The default behaviour runs from the queue, so it is pumped before the position is read. D was
  // gripped at its centre and therefore ends exactly under the mouse: 100 + 70 = 170 and 100 - 10
  // = 90.
  engine->PumpMessages();
  EXPECT_EQ(d->GetX(), 170);
  EXPECT_EQ(d->GetY(), 90);
}

// Moving out reports nothing by itself; the next poll notices it. A then hears LEAVE but no
// release or click, and the last rows show that a normal click works again afterwards.
TEST_F(Input, LeavingThePaneWithTheButtonHeldClicksNothing) {
  Add("A", 100, 100, 40, 40, AllBut({IE_LDRAG, IE_RDRAG}));
  engine->SetHoverDelay(100000);
  Script({
      {"move 100,100", {"root:MOVE", "A:ENTER", "A:MOVE"}},
      {"wait 100", {}},  // the poll has seen the mouse inside
      {"ldown", {"root:LDOWN", "A:LDOWN"}},
      {"rdown", {"root:RDOWN", "A:RDOWN"}},
      {"out", {}},
      // The poll finds the mouse outside: it leaves first, then the buttons are released.
      {"wait 100",
       {"root:MOVE", "root:LDRAG", "root:RDRAG", "root:LEAVE", "A:LEAVE", "root:RUP", "root:LUP", "root:CLICK",
        "root:MOVE"}},
      {"move 100,100", {"root:MOVE", "A:ENTER", "A:MOVE"}},
      {"ldown", {"root:LDOWN", "A:LDOWN"}},
      {"lup", {"root:LUP", "root:CLICK", "A:LUP", "A:CLICK"}},
  });
}

// The mouse stays over A throughout, yet the wheel reaches F and the keys reach K. A held key is
// silent for five ticks of 100 ms and repeats on each tick from the sixth, so 200 ms more bring
// two KEYHOLD pairs.
TEST_F(Input, WheelGoesToTheFocusedControlAndKeysToTheKeyTarget) {
  Add("A", 100, 100, 40, 40, AllBut({}));
  Entity* f = Add("F", 500, 400, 40, 40, AllBut({}), kTopLayer);
  Entity* k = Add("K", 500, 300, 40, 40, AllBut({}));
  W().SetFocus(f->GetControlId());
  W().SetKeyTarget(k->GetControlId());
  engine->SetHoverDelay(100000);
  engine->PumpMessages();
  Script({
      {"move 100,100", {"root:MOVE", "A:ENTER", "A:MOVE"}},
      {"wheel 120", {"root:WHEELUP", "F:WHEELUP"}},
      {"wheel -240", {"root:WHEELDOWN", "F:WHEELDOWN"}},
      {"keydown 65", {"root:KEYDOWN", "K:KEYDOWN"}},
      {"wait 500", {}},
      {"wait 100", {"root:KEYHOLD", "K:KEYHOLD"}},  // the sixth tick
      {"wait 200", {"root:KEYHOLD", "K:KEYHOLD", "root:KEYHOLD", "K:KEYHOLD"}},
      {"keyup 65", {"root:KEYUP", "K:KEYUP"}},
      {"wait 1000", {}},
  });
  EXPECT_EQ(log->states.back().keyUp, 65u);
  EXPECT_EQ(log->states.back().keyDown, 0u);
}

// B shares A's centre but lies below it. After A is gone, neither waiting nor a press makes B the
// hovered entity; the release tests the hover again and B gets its ENTER.
TEST_F(Input, AnEntityDestroyedUnderTheMouseHearsNothingMore) {
  Add("A", 100, 100, 40, 40, AllBut({}));
  Add("B", 100, 100, 20, 20, AllBut({}));
  entities["B"]->SetZ(0);  // below A
  entities["B"]->Commit();
  Script({{"move 100,100", {"root:MOVE", "A:ENTER", "A:MOVE"}}});
  W().DestroyEntity(entities["A"]->GetId());
  Script({
      {"wait 2000", {}},
      {"ldown", {"root:LDOWN"}},
      {"lup", {"root:LUP", "root:CLICK", "root:MOVE", "B:ENTER"}},
      {"move 101,100", {"root:MOVE", "B:MOVE"}},
  });
}

// Covers the ways a state copy can end: delivered to the log, sent to a missing target or one
// without an owner, or queued for a default behaviour.
TEST_F(Input, EveryInputStateCopyIsReleasedOnce) {
  BlockCounter blocks;
  Add("A", 100, 100, 40, 40, AllBut({IE_LDRAG}));
  Entity* lost = W().CreateEntity(BIT_NONE, 0, 200, 100, 40, 40, 0.0, 1, TRUE, 1.0);
  lost->AddToLayer(W().GetRenderer(), 2);
  Control* c = W().ApplyControl(lost->GetId(), 0);
  c->SetSlot(IE_ENTER, 900, 424242, 0);      // a target that does not exist
  c->SetSlot(IE_MOVE, 901, W().NewControl()->id, 0);  // a target without an owner
  c->SetSlotOffset(IE_LEAVE, kDefaultBehaviourBase, 0, 0);  // queued default behaviours
  c->SetSlotOffset(IE_LDOWN, kDefaultBehaviourBase, 0, 0);
  c->SetSlotOffset(IE_CLICK, kDefaultBehaviourBase, 0, 0);
  lost->Commit();
  for (const char* step : {"move 100,100", "ldown", "lup", "move 200,100", "ldown", "lup", "wait 1700",
                           "move 300,300", "keydown 65", "wait 700", "keyup 65", "out", "wait 100"})
    Do(step);
  engine->PumpMessages();
  // Keeps the equality below from holding merely because no blocks were made.
  EXPECT_GT(blocks.made, 20);
  EXPECT_EQ(blocks.releases, blocks.made);
  // Counted per block, because a leak and a double release would cancel out in the totals.
  for (const auto& [block, times] : blocks.released) EXPECT_EQ(times, 1) << block;
}

TEST_F(Input, AClickSlotWithTheDefaultBehaviourPostsTheCommand) {
  // Only the click slot, set to the default click, and the command in slot 25.
  Entity* b = Add("B", 100, 100, 40, 40, {});
  Control* c = W().GetControl(b->GetControlId());
  c->SetSlot(IE_CLICK, SC_CLICK, 0, 0);
  // B is the first entity added, hence sender 1, and the message reads back as "B:COMMAND".
  c->SetSlot(kCommandSlot, kLogBase + 100 * 1 + kCommandSlot, log->GetControlId(), 0);
  engine->SetHoverDelay(100000);
  Script({
      {"move 100,100", {"root:MOVE"}},
      {"ldown", {"root:LDOWN"}},
      {"lup", {"root:LUP", "root:CLICK"}},
      {"wait 30", {"B:COMMAND"}},  // the default click runs from the queue
      {"move 300,300", {"root:MOVE", "root:LEAVE"}},
      {"ldown", {"root:LDOWN"}},
      {"lup", {"root:LUP", "root:CLICK"}},
      {"wait 30", {}},
  });
}

TEST_F(Input, CursorsAreTheSystemsOwn) {
  const HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  const HCURSOR hand = LoadCursorA(nullptr, MAKEINTRESOURCEA(32649));
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(engine->GetInputTracker()->GetChosenCursor(), arrow);
  engine->SetCursor(32649);
  EXPECT_EQ(pt::ShownCursor(), hand);
  // Changes the shown cursor without telling the engine, so the cursor message has something to
  // put right.
  SetCursor(arrow);
  SendMessageA(pane->Window(), WM_SETCURSOR, reinterpret_cast<WPARAM>(pane->Window()), HTCLIENT);
  EXPECT_EQ(pt::ShownCursor(), hand);  // the pane's cursor message puts the chosen one back
  // An unknown name leaves the earlier choice in place.
  engine->SetCursorByName("no such cursor");
  EXPECT_EQ(engine->GetInputTracker()->GetChosenCursor(), hand);
}

}  // namespace

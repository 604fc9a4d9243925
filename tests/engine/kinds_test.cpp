// Entity kinds: pictures with frames, frame sequences, canvases, particles,
// clones and lists, drawn by the real renderer on the manual clock.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/engine_memory.h"
#include "engine/core/engine_system.h"
#include "engine/render/text_renderer.h"
#include "platform/kernel/crt.h"
#include "tests/engine/fixtures.h"
#include "tests/engine/scene_fixture.h"

namespace {

using enginetest::SceneTest;

// Checks what the entity kinds do with their content and what the renderer then shows. A test
// creates an entity, wraps it in the view of its kind, changes it through that view, and reads the
// kind's data or samples pixels after a Render. Pictures are found by id at the time of use, so a
// test can replace or erase one while an entity still names it. Times are passed in or come from
// the manual clock. Colours come in two orders: pixels are 0xAARRGGBB and colour arguments are
// 0xBBGGRR, so red is 0xFFFF0000 in a picture and 0x0000FF in a canvas call.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// ---- pictures ------------------------------------------------------------------------

struct PictureKind : SceneTest {
  // The creator leaves the entity hidden, so it is shown and committed here before a test renders
  // it. An id without a picture still yields an entity, which the test of missing data relies on.
  Entity* Picture(UINT id, INT x = 40, INT y = 30) {
    Entity* e = game->CreatePictureEntity(2, x, y, id, 0, 0, 0, 0, 0, 0xFF00FF);
    e->Show();
    e->Commit();
    return e;
  }
};

// The three frames are stacked in one strip of 6 by 12 pixels; the entity takes the size of a
// single frame.
TEST_F(PictureKind, CreatorSizesFromThePictureAndHidesTheEntity) {
  AddPicture(5, 6, 4, {kRed, kGreen, kBlue});
  Entity* e = game->CreatePictureEntity(3, 10, 12, 5, 0, 0, 0, -1, 0, 0xFF00FF);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetWidth(), 6);
  EXPECT_EQ(e->GetHeight(), 4);  // the frame height, not the strip's
  EXPECT_FALSE(e->IsVisible());
  EXPECT_EQ(e->GetZ(), 1);
  EXPECT_EQ(e->GetLayer(), 3);
  EXPECT_EQ(PictureEntity(*e).GetFrameCount(), 3);
}

TEST_F(PictureKind, FramesAndDelays) {
  AddPicture(5, 4, 4, {kRed, kGreen, kBlue}, {100, 50, 30});
  AddPicture(6, 4, 4, {kRed, kGreen, kBlue});      // no delay table
  AddPicture(7, 4, 4, {kRed, kGreen}, {0, 0});     // delays that add up to nothing
  AddPicture(8, 4, 4, {kRed});
  PictureEntity p(*Picture(5)), plain(*Picture(6)), zero(*Picture(7)), single(*Picture(8));

  // SetFrame returns the delay of the frame it lands on, here frame 1 with 50 ms. Frames lie below
  // one another, so its source starts at y 4.
  EXPECT_EQ(p.SetFrame(7), 50u);  // 7 mod 3
  EXPECT_EQ(p.GetFrame(), 1);
  EXPECT_EQ(p.Data()->sourceY, 4);
  // 0x10002 cut to 16 bits is 2. Uncut it would be 65538, which is 0 modulo 3 and would choose
  // frame 0.
  EXPECT_EQ(p.SetFrame(0x10002), 30u);  // only the low 16 bits count
  EXPECT_EQ(p.NextFrame(), 100u);       // wraps to frame 0
  EXPECT_EQ(p.GetFrame(), 0);
  EXPECT_EQ(p.GetFrameDelay(), 100u);
  // Without a delay table GetFrameDelay falls back to 100 ms, while SetFrame reports 0.
  EXPECT_EQ(plain.GetFrameDelay(), 100u);
  EXPECT_EQ(plain.SetFrame(2), 0u);

  // The sum runs from the first frame up to but not including the second: 0 to 2 is 100 + 50 =
  // 150. Equal frames and an index past the last give 0.
  struct Case {
    UINT from, to, between;
  } between[] = {{0, 2, 150}, {1, 2, 50}, {1, 1, 0}, {0, 3, 0}};
  for (const Case& c : between) EXPECT_EQ(p.GetTimeBetween(c.from, c.to), c.between) << c.from << ".." << c.to;
  EXPECT_EQ(p.GetTotalTime(), 180u);
  EXPECT_EQ(single.GetTotalTime(), 0u);

  // Time wraps at the total of 180 ms, so 330 means 150 and lands on frame 2. The result is the
  // new frame's delay, or 0 if the frame stays the same, so the rows depend on their order.
  struct ByTime {
    DWORD t;
    INT frame;
    UINT result;
  } byTime[] = {{99, 0, 0}, {100, 1, 50}, {149, 1, 0}, {150, 2, 30}, {180, 0, 100}, {330, 2, 30}};
  for (const ByTime& c : byTime) {
    EXPECT_EQ(p.SetFrameByTime(c.t), c.result) << c.t;
    EXPECT_EQ(p.GetFrame(), c.frame) << c.t;
  }
  // Delays summing to 0 (many GIFs) choose nothing instead of dividing by 0.
  zero.SetFrame(1);
  EXPECT_EQ(zero.SetFrameByTime(1234), 0u);
  EXPECT_EQ(zero.GetFrame(), 1);
  EXPECT_EQ(single.SetFrameByTime(10), 0u);
}

TEST_F(PictureKind, OperationsWithoutKindDataChangeNothing) {
  // Made directly in the world and not by a creator, so it has the picture kind but no data for
  // it.
  Entity* none = world->CreateEntity(BIT_SINGLE, 0, 0, 0, 4, 4, 0, 1, TRUE, 1.0);
  PictureEntity p(*none);
  EXPECT_EQ(p.SetFrame(1), 0u);
  EXPECT_EQ(p.NextFrame(), 0u);
  EXPECT_EQ(p.GetFrameCount(), 0);
  EXPECT_EQ(none->AddToLayer(renderer, 2), 0u);  // a kind without data stays off the layers
  // A picture id that names nothing yet: kind data, but no frames.
  Entity* missing = Picture(99);
  EXPECT_EQ(PictureEntity(*missing).SetFrame(3), 0u);
  EXPECT_EQ(PictureEntity(*missing).Data()->frame, 0);
}

// The entity holds the picture's id. A pointer kept from creation would dangle once the second
// AddPicture replaces the record, and again after the erase, where the entity draws nothing and
// the background shows.
TEST_F(PictureKind, ThePictureIsLookedUpWhenDrawnNotKeptFromCreation) {
  AddPicture(5, 10, 10, {kRed});
  Entity* e = Picture(5);
  renderer->InvalidateAll();
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(40, 30), RGB(255, 0, 0));
  // A skin switch registers the name again: the old record is freed.
  AddPicture(5, 10, 10, {kBlue});
  e->Commit();
  renderer->InvalidateAll();
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(40, 30), RGB(0, 0, 255));
  EXPECT_EQ(PictureEntity(*e).GetFrameCount(), 1);
  pictures.erase(5);
  renderer->InvalidateAll();
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(40, 30), RGB(0, 0, 0));
  EXPECT_EQ(PictureEntity(*e).SetFrame(1), 0u);
}

TEST_F(PictureKind, FrameChangeShowsOnScreen) {
  AddPicture(5, 10, 10, {kRed, kGreen});
  Entity* e = Picture(5);
  renderer->InvalidateAll();
  Render();
  // InvalidateAll is not called again, so the new colour appears only if SetFrame itself marks the
  // entity for redrawing.
  PictureEntity(*e).SetFrame(1);
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(40, 30), RGB(0, 255, 0));
}

// ---- frame sequences -----------------------------------------------------------------

// A sequence of entries of the given durations; entry i shows source x = 10·i.
FrameSequence* MakeSequence(std::vector<UINT> durations, UINT picture = 5) {
  auto* s = new FrameSequence;
  InitFrameSequence(*s, static_cast<INT>(durations.size()), picture, 10, 8, 0);
  for (size_t i = 0; i < durations.size(); ++i) s->entries[i].duration = durations[i];
  for (UINT d : durations) s->total += d;
  return s;
}

struct Sequences : ::testing::Test {
  // Holds each sequence separately, also those a test links through next, and the destructor frees
  // them one by one.
  std::vector<FrameSequence*> owned;
  ~Sequences() override {
    for (FrameSequence* s : owned) FreeFrameSequence(s);
  }
  FrameSequence* Seq(std::vector<UINT> durations) { return owned.emplace_back(MakeSequence(std::move(durations))); }
  // Both current and head start at s, since a chain is entered at its first sequence. Shown starts
  // as TRUE so that a test can see the end of the chain clear it.
  SequenceData Start(FrameSequence* s, double speed, UINT flags, DWORD start) {
    SequenceData d;
    d.current = d.head = s;
    d.speed = speed;
    d.flags = flags;
    d.startTime = start;
    d.shown = TRUE;
    return d;
  }
};

// Entry i starts at x = i times the width in a single row, so the last of nine entries starts at
// 106 × 8 = 848.
TEST_F(Sequences, InitCutsOneStrip) {
  FrameSequence s;
  InitFrameSequence(s, 9, 42, 106, 99, 60);
  ASSERT_EQ(s.count, 9);
  EXPECT_EQ(s.entries[8].sourceX, 106 * 8);
  EXPECT_EQ(s.entries[8].sourceY, 0);
  EXPECT_EQ(s.entries[8].pictureId, 42u);
  EXPECT_EQ(s.entries[8].duration, 60u);
  InitFrameSequence(s, 2, 42, 10, 10, 5);  // frees the earlier entries (ASan watches)
  EXPECT_EQ(s.count, 2);
  // The sequence itself is on the stack, so only its entries are deleted.
  delete[] s.entries;
}

// Sequence time is (now - start) × speed. At 99 ms the first entry still shows, and at exactly 100
// ms the second begins. The last row relies on unsigned subtraction: 0x20 - 0xFFFFFFF0 is 48.
TEST_F(Sequences, PickSelectsByScaledTime) {
  FrameSequence* two = Seq({100, 100});
  struct Case {
    double speed;
    DWORD start, now;
    INT result, entry;
  } cases[] = {
      {2.0, 1000, 1060, 1, 1},        // 120 ms of sequence time: the second entry
      {1.0, 1000, 1099, 1, 0},
      {1.0, 1000, 1100, 1, 1},
      {0.5, 1000, 1300, 1, 1},
      {0.0, 1000, 1300, 0, 0},        // no speed, nothing selected
      {1.0, 0xFFFFFFF0u, 0x20, 1, 0},  // 48 ms across the tick count's wrap
  };
  for (const Case& c : cases) {
    SequenceData d = Start(two, c.speed, SEQ_PLAYING, c.start);
    EXPECT_EQ(SequencePick(d, c.now), c.result) << c.speed << " " << c.now;
    // The picked fields are compared only when an entry was selected, because a result of 0 fills
    // in nothing to check.
    if (c.result == 1) {
      EXPECT_EQ(d.entryIndex, c.entry) << c.now;
      EXPECT_EQ(d.sourceX, 10 * c.entry);
      EXPECT_EQ(d.frameWidth, 10);
      EXPECT_EQ(d.pictureId, 5u);
    }
  }
}

TEST_F(Sequences, NotPlayingHoldsThePosition) {
  FrameSequence* two = Seq({100, 100});
  SequenceData d = Start(two, 1.0, SEQ_PLAYING, 1000);
  ASSERT_EQ(SequencePick(d, 1150), 1);
  d.flags &= ~SEQ_PLAYING;
  // A pick while not playing returns 2 and moves the start time, so the pause does not count as
  // played time.
  EXPECT_EQ(SequencePick(d, 5000), 2);
  d.flags |= SEQ_PLAYING;
  ASSERT_EQ(SequencePick(d, 5010), 1);  // 10 ms later it is still the second entry
  EXPECT_EQ(d.entryIndex, 1);
  // The start is set so that the held entry begins at the time of the paused pick: 5000 - 100 =
  // 4900. At 5010 the sequence is then 110 ms in, inside the second entry, and not at the 160 ms
  // that a pause at 150 would suggest.
  EXPECT_EQ(d.startTime, 5000u - 100u);
}

TEST_F(Sequences, ChainEnds) {
  // The chain lasts 100 + 100 ms, so a pick after 230 ms is past its end. SEQ_END_4096 changes the
  // result only together with SEQ_END_SELECTED; alone it still gives 0. Only the looping case
  // stays shown and playing.
  struct Case {
    UINT flags;
    INT result;
    BOOL shown, playing;
  } cases[] = {
      {SEQ_PLAYING, 0, FALSE, FALSE},
      {SEQ_PLAYING | SEQ_END_SELECTED, 1, FALSE, FALSE},
      {SEQ_PLAYING | SEQ_END_SELECTED | SEQ_END_4096, 4096, FALSE, FALSE},
      {SEQ_PLAYING | SEQ_END_4096, 0, FALSE, FALSE},
      {SEQ_PLAYING | SEQ_LOOP_LAST, 1, TRUE, TRUE},
  };
  for (const Case& c : cases) {
    FrameSequence* a = Seq({100});
    FrameSequence* b = Seq({50, 50});
    a->next = b;
    SequenceData d = Start(a, 1.0, c.flags, 1000);
    // 120 ms in, the 100 ms of a are used up and the pick is 20 ms into b.
    EXPECT_EQ(SequencePick(d, 1120), 1) << c.flags;  // into b
    EXPECT_EQ(d.current, b);
    EXPECT_EQ(SequencePick(d, 1230), c.result) << c.flags;
    EXPECT_EQ(d.shown, c.shown) << c.flags;
    EXPECT_EQ((d.flags & SEQ_PLAYING) != 0, c.playing != 0) << c.flags;
    if (c.flags & SEQ_LOOP_LAST) {
      EXPECT_EQ(d.current, b);  // the last one starts again, not the chain
      // Of the 230 ms, 100 went to a and 100 to the first round of b, which leaves 30 ms in b's
      // first entry.
      EXPECT_EQ(d.entryIndex, 0);
    }
    if (c.flags & SEQ_END_SELECTED) {
      EXPECT_EQ(d.startTime, 0u);
    }
  }
}

// A loop takes the sequence's length off the elapsed time each round. With a length of 0 the time
// would never shrink, so the pick has to give up and return 0, both for entries without duration
// and for no entries at all.
TEST_F(Sequences, ALoopWithNoDurationDoesNotHang) {
  FrameSequence* empty = Seq({0, 0});
  SequenceData d = Start(empty, 1.0, SEQ_PLAYING | SEQ_LOOP_LAST, 1000);
  EXPECT_EQ(SequencePick(d, 1500), 0);
  FrameSequence* none = Seq({});
  SequenceData n = Start(none, 1.0, SEQ_PLAYING | SEQ_LOOP_LAST, 1000);
  EXPECT_EQ(SequencePick(n, 1500), 0);
}

TEST_F(Sequences, OneStepLengthServesTheWholeChain) {
  // a (100 ms) then b (300 ms), b looping: 450 ms in, b is left once by the
  // length of a, so a second pick at the same time lands elsewhere in b.
  FrameSequence* a = Seq({100});
  FrameSequence* b = Seq({100, 100, 100});
  a->next = b;
  SequenceData d = Start(a, 1.0, SEQ_PLAYING | SEQ_LOOP_LAST, 1000);
  ASSERT_EQ(SequencePick(d, 1450), 1);
  EXPECT_EQ(d.current, b);
  // The elapsed time loses the real lengths, 450 - 100 - 300 = 50, which is the first entry of b.
  EXPECT_EQ(d.entryIndex, 0);
  // The start time moves on by a's 100 ms twice, not by 100 and 300. The second pick therefore
  // sees 1450 - 1200 = 250 ms and lands in entry 2.
  EXPECT_EQ(d.startTime, 1200u);
  ASSERT_EQ(SequencePick(d, 1450), 1);
  EXPECT_EQ(d.entryIndex, 2);
}

TEST_F(PictureKind, SequenceEntityPlaysWhenToldAndFreesItsSequence) {
  std::vector<uint32_t> strip(20 * 8);
  // The index modulo 20 is the x position, so the left ten columns are red and the right ten
  // green, one half for each entry.
  for (size_t i = 0; i < strip.size(); ++i) strip[i] = i % 20 < 10 ? kRed : kGreen;
  pictures[5] = enginetest::Picture32(20, 8, strip, IMAGE_KEYED);
  FrameSequence* s = MakeSequence({100, 100});
  Entity* e = game->CreateSequenceEntity(2, 40, 30, s, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetWidth(), 10);
  EXPECT_EQ(e->GetHeight(), 8);
  SequenceEntity seq(*e);
  EXPECT_EQ(seq.Data()->flags, 20u);
  EXPECT_FALSE(seq.IsPlaying());
  // The pick of a stopped sequence also sets its start to 1000. After Play, the tick at 1150 is
  // therefore 150 ms in and selects the second entry.
  EXPECT_EQ(seq.Tick(1000), 2);
  seq.Play();
  EXPECT_EQ(seq.Tick(1150), 1);
  EXPECT_EQ(seq.Data()->entryIndex, 1);
  EXPECT_EQ(s->total, 200u);
  // Drawn: the selected part of the strip (entry 1 is the green half).
  e->Show();
  e->Commit();
  renderer->InvalidateAll();
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(40, 30), RGB(0, 255, 0));
  // Flag 2: the renderer picks the entry by its frame time.
  seq.SetSequence(MakeSequence({100, 100}), 1.0, SEQ_OWNED | SEQ_PLAYING | SEQ_RENDERER_ADVANCES);
  // Without a start at the current engine time, the renderer would measure from some other moment
  // and the first frame could show either entry.
  seq.Data()->startTime = GetEngineTime();
  renderer->InvalidateAll();
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(40, 30), RGB(255, 0, 0));
  EXPECT_EQ(seq.Data()->entryIndex, 0);
  // 120 ms pass the first entry's 100, and the next Render moves on to the second without a call
  // to Tick.
  platform::clock::Advance(120);
  renderer->InvalidateAll();
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(40, 30), RGB(0, 255, 0));
  // Flag 16: replaced and released sequences are freed (LeakSanitizer watches).
}

// ---- canvases --------------------------------------------------------------------------

struct CanvasKind : SceneTest {
  Entity* Plane(INT w, INT h, COLORREF fill) {
    Entity* e = game->CreatePlane(2, 40, 30, w, h, fill, 0);
    e->Show();
    e->Commit();
    return e;
  }
  // Compares whole pixels, alpha included, and reads them as one unbroken run of width × height
  // values.
  static bool All(const CanvasEntity& c, DWORD v) {
    const CanvasData* d = c.Data();
    for (INT i = 0; i < d->width * d->height; ++i)
      if (reinterpret_cast<const DWORD*>(d->pixels)[i] != v) return false;
    return true;
  }
};

TEST_F(CanvasKind, FillsAndColourConversions) {
  struct Case {
    COLORREF colour;
    DWORD pixel;
  } cases[] = {{0x0000FF, 0xFFFF0000}, {0x00FF00, 0xFF00FF00}, {0x123456, 0xFF563412}, {0xFF00FF, 0x00FF00FF}};
  for (const Case& c : cases) EXPECT_EQ(ColorToPixel(c.colour, 0xFF00FF), c.pixel) << std::hex << c.colour;
  CanvasEntity keyed(*Plane(8, 6, 0xFF00FF));
  // A fill with the key writes plain 0, unlike ColorToPixel, which gives 0x00FF00FF for the same
  // colour.
  EXPECT_TRUE(All(keyed, 0));  // the key fills with clear pixels
  CanvasEntity red(*Plane(8, 6, 0x0000FF));
  EXPECT_TRUE(All(red, 0xFFFF0000));
  red.SetFillColor(0x00FF00);
  EXPECT_TRUE(All(red, 0xFF00FF00));
}

TEST_F(CanvasKind, PixelsBordersReplaceAndKey) {
  Entity* e = Plane(6, 5, 0x000000);
  CanvasEntity c(*e);
  c.SetPixel(2, 2, 0x0000FF);
  // Points outside must be dropped, not turned into an offset: on a canvas 6 wide, (6, 0) would
  // otherwise land on pixel (0, 1).
  for (auto [x, y] : {std::pair{-1, 0}, {6, 0}, {0, 5}, {0, -1}, {100000, 100000}}) c.SetPixel(x, y, 0xFFFFFF);
  EXPECT_EQ(c.GetPixel(2, 2), 0xFFFF0000u);
  // The border is one pixel wide, so (5, 4) in the last column and row changes while (1, 1) keeps
  // the fill.
  c.DrawBorder(0x00FF00);
  EXPECT_EQ(c.GetPixel(0, 3), 0xFF00FF00u);
  EXPECT_EQ(c.GetPixel(5, 4), 0xFF00FF00u);
  EXPECT_EQ(c.GetPixel(1, 1), 0xFF000000u);
  c.ReplaceColor(0x00FF00, 0xFF00FF);  // the border becomes key-coloured
  EXPECT_EQ(c.GetPixel(0, 0), 0x00FF00FFu);
  c.SetPixel(3, 3, 0xFF00FE);  // near the key: stays opaque
  c.Data()->pixels[(1 * 6 + 1) * 4 + 3] = 0x80;  // a half-clear pixel with the key's colour
  // Pixel (1, 1) is index 1 × 6 + 1 = 7. ApplyColorKey compares the colour without its alpha, so
  // even this half-clear pixel becomes fully clear, while (3, 3), one step off the key, stays.
  reinterpret_cast<DWORD*>(c.Data()->pixels)[1 * 6 + 1] = 0x80FF00FF;
  c.ApplyColorKey();
  EXPECT_EQ(c.GetPixel(1, 1), 0x00FF00FFu);
  EXPECT_EQ(c.GetPixel(3, 3), 0xFFFE00FFu);
  EXPECT_EQ(c.GetPixel(2, 2), 0xFFFF0000u);
}

TEST_F(CanvasKind, SizesAndCreationRefusals) {
  Entity* e = world->CreateEntity(BIT_CANVAS, 0, 0, 0, 1, 1, 0, 1, TRUE, 1.0);
  CanvasEntity c(*e);
  // A width of zero or less creates no data at all, so callers have to expect a null Data().
  c.Create(0, 5, 0, 0);
  EXPECT_EQ(c.Data(), nullptr);
  c.Create(-3, 5, 0, 0);
  EXPECT_EQ(c.Data(), nullptr);
  c.Create(4, 2, 0, 0x0000FF);
  ASSERT_NE(c.Data(), nullptr);
  EXPECT_EQ(e->GetWidth(), 4);
  EXPECT_EQ(c.Data()->style.height, 1);
  EXPECT_STREQ(c.Data()->style.face, "宋体");
  c.SetPixel(3, 1, 0x00FF00);
  // Resize scales the picture instead of extending it: the bottom right pixel (3, 1) of the 4 by 2
  // canvas fills (7, 3) of the 8 by 4 one.
  c.Resize(8, 4);
  ASSERT_EQ(c.Data()->width, 8);
  EXPECT_EQ(c.GetPixel(7, 3), 0xFF00FF00u);
  EXPECT_EQ(c.GetPixel(0, 0), 0xFFFF0000u);
  // An impossible size is refused, and the canvas keeps its old size.
  c.Resize(0, 4);
  EXPECT_EQ(c.Data()->width, 8);
  // Made again: the new data replaces the old (no leak), the layer keeps its record.
  c.Create(3, 3, 0, 0x00FF00);
  EXPECT_EQ(c.Data()->width, 3);
}

TEST_F(CanvasKind, FontFaceKeepsThirtyOneBytes) {
  CanvasEntity c(*Plane(4, 4, 0));
  const std::string longFace(40, 'f');
  c.SetFont(14, 700, longFace.c_str());
  EXPECT_EQ(std::strlen(c.Data()->style.face), 31u);
  EXPECT_EQ(c.Data()->style.height, 14);
  EXPECT_EQ(c.Data()->style.weight, 700);
  // A double-byte character is never cut in half.
  std::string gbk(30, 'a');
  // Thirty letters and one character of several bytes exceed 31 bytes. A cut at 31 would leave
  // part of that character, so it is dropped whole and 30 bytes remain.
  gbk += "宋";
  c.SetFont(14, 400, gbk.c_str());
  EXPECT_EQ(std::strlen(c.Data()->style.face), 30u);
}

TEST_F(CanvasKind, TextDrawsInTheCanvasStyleAndRestoresTheRenderer) {
  Entity* e = Plane(60, 20, 0xFF00FF);
  CanvasEntity c(*e);
  c.SetTextColor(0x0000FF);
  c.SetFont(16, 400, "宋体");
  TextRenderer shared;
  // Green on the shared renderer and red on the canvas tell the two styles apart: a pixel in
  // anything but red would mean that the canvas's colour was not used.
  shared.SetColor(0x00FF00);
  const TextStyle before = shared.GetStyle();
  // The renderer is only borrowed. The canvas's style applies for this one draw, and the
  // renderer's own colour has to be back afterwards.
  c.DrawText(0, 0, "WWW", &shared);
  int red = 0, other = 0;
  for (INT y = 0; y < 20; ++y)
    for (INT x = 0; x < 60; ++x) {
      const DWORD p = c.GetPixel(x, y);
      if (p == 0xFFFF0000) ++red;
      else if (p != 0) ++other;
    }
  EXPECT_GT(red, 20);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(shared.GetStyle().color, before.color);
  // Without a renderer of its own a temporary one draws.
  Entity* plain = Plane(60, 20, 0xFF00FF);
  CanvasEntity(*plain).SetTextRenderer(nullptr, FALSE);
  CanvasEntity(*plain).DrawText(0, 0, "WWW");
  // The plane was filled with the key, so its pixels were all 0; any difference from a zeroed
  // buffer is drawn text.
  EXPECT_NE(std::memcmp(CanvasEntity(*plain).GetPixels(), std::vector<BYTE>(60 * 20 * 4).data(), 60 * 20 * 4), 0);
}

// The engine's shared renderer draws every plane's text in turn: what one
// plane's characters inked in its scratch must not reach the next plane. A
// height of 0 draws with the font's default height; italic leans right.
TEST_F(CanvasKind, TextOfOnePlaneDoesNotShowInTheNext) {
  // Each call draws on a new plane, so the shared renderer is the one thing that can carry ink
  // from one call to the next.
  auto text = [this](INT height, const char* t, bool alone) {
    Entity* e = Plane(130, 70, 0x000000);
    CanvasEntity c(*e);
    c.SetTextColor(0xFFFFFF);
    c.SetFont(height, 400, "宋体");
    if (alone) c.SetTextRenderer(nullptr, FALSE);  // a fresh renderer for the one draw
    c.DrawText(2, 1, t);
    return std::vector<BYTE>(c.GetPixels(), c.GetPixels() + 130 * 70 * 4);
  };
  // The reference comes from a renderer used for nothing else, so no earlier text can have touched
  // it.
  const std::vector<BYTE> expected = text(64, "本g", true);
  ASSERT_GT(std::count(expected.begin(), expected.end(), BYTE{0xFF}), 400);
  // Drawn only for what it leaves in the shared renderer; the pixels are thrown away. The italic
  // text further down does the same with slanted characters.
  text(0, "WM脚g", false);
  EXPECT_EQ(text(64, "本g", false), expected);
  text(20, "<italic>脚本", false);
  EXPECT_EQ(text(64, "本g", false), expected);
}

TEST_F(CanvasKind, PicturesDrawIntoThePixelsAndOutsideIsIgnored) {
  AddPicture(5, 4, 4, {kBlue, kGreen});
  Entity* e = Plane(10, 10, 0x000000);
  CanvasEntity c(*e);
  // The point is the picture's centre: 4 by 4 at (2, 2) covers 0 to 3 both ways, so (4, 4) keeps
  // the fill.
  c.DrawPicture(2, 2, FramePart(5, 1), 4, 4, 0.0, 1.0, 0xFF00FF);
  EXPECT_EQ(c.GetPixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(c.GetPixel(3, 3), 0xFF00FF00u);
  EXPECT_EQ(c.GetPixel(4, 4), 0xFF000000u);
  // The canvas holds 10 × 10 pixels of 4 bytes, hence 400. The copy shows that none of the next
  // three calls writes anything.
  const std::vector<BYTE> before(c.GetPixels(), c.GetPixels() + 400);
  c.DrawPicture(-3, 5, FramePart(5, 0), 4, 4, 0.0, 1.0, 0xFF00FF);   // right edge at x 0
  c.DrawPicture(5, 100, FramePart(5, 0), 4, 4, 0.0, 1.0, 0xFF00FF);
  c.DrawPicture(5, 5, FramePart(77, 0), 4, 4, 0.0, 1.0, 0xFF00FF);   // no such picture
  EXPECT_EQ(std::vector<BYTE>(c.GetPixels(), c.GetPixels() + 400), before);
  // Half inside: only the inside is written.
  c.DrawPicture(9, 9, FramePart(5, 0), 4, 4, 0.0, 1.0, 0xFF00FF);
  EXPECT_EQ(c.GetPixel(9, 9), 0xFF0000FFu);
  // The renderer shows the canvas's pixels.
  renderer->InvalidateAll();
  ASSERT_EQ(Render(), 0);
  // The canvas is centred on (40, 30) with a size of 10, so its pixel (0, 0) appears at (35, 25).
  EXPECT_EQ(screen.At(35, 25), RGB(0, 254, 0));  // the per-pixel blend's 255 is 254
}

TEST(EngineSystemPlanes, WriteAndDrawByCanvasId) {
  enginetest::SeamCapture seams;
  EngineSystem engine;
  engine.SetWorld(&engine.GetSceneWorld());
  std::map<UINT, std::unique_ptr<ImageInfo>> pictures;
  pictures[5] = enginetest::Picture32(4, 4, std::vector<uint32_t>(16, kRed), IMAGE_KEYED);
  engine::GetSeams().pictures = [&](UINT id) -> const ImageInfo* {
    return pictures.count(id) ? pictures[id].get() : nullptr;
  };
  Entity* plane = engine.CreatePlane(2, 10, 10, 12, 12, 0x000000, 0);
  ASSERT_NE(plane, nullptr);
  Entity* other = engine.GetSceneWorld().CreateEntity(BIT_NONE, 0, 0, 0, 4, 4, 0, 1, TRUE, 1.0);
  // Both refusals return 0: an id that names no entity, and an entity that is no canvas.
  for (UINT id : {999u, other->GetId()}) {
    EXPECT_EQ(engine.WritePlane(id, 0, 0, "x", nullptr), 0);
    EXPECT_EQ(engine.DrawPlane(id, 0, 0, 4, 4, 5, 0, 1.0, 0.0), 0);
  }
  // This variant takes the corner instead of the centre, so the picture covers 8 to 11. Success is
  // reported as 999999.
  EXPECT_EQ(engine.DrawPlaneTopLeft(plane->GetId(), 8, 8, 4, 4, 5, 0, 1.0, 0.0), 999999);
  CanvasEntity c(*plane);
  EXPECT_EQ(c.GetPixel(8, 8), 0xFFFF0000u);
  EXPECT_EQ(c.GetPixel(11, 11), 0xFFFF0000u);
  EXPECT_EQ(c.GetPixel(7, 7), 0xFF000000u);
  EXPECT_EQ(engine.WritePlane(plane->GetId(), 0, 0, "W", nullptr), 999999);
  // The lookup set above refers to the local picture map, which is destroyed before the engine.
  // The world is emptied here, while the map still exists.
  engine.GetSceneWorld().Clear();
}

// ---- particles --------------------------------------------------------------------------

// The generator the platform's rand follows.
struct MsvcRand {
  // Holds the same seed that the test gives to srand. The multiplication wraps at 32 bits, and
  // bits 16 to 30 form the result, from 0 to 32767.
  uint32_t x;
  int Next() {
    x = x * 214013u + 2531011u;
    return static_cast<int>((x >> 16) & 0x7FFF);
  }
};

struct ParticleKind : SceneTest {
  Entity* Emitter(INT x, INT y, ParticleSpawn spawn = nullptr, ParticleUpdate update = nullptr) {
    AddPicture(9, 4, 4, {kRed});
    Entity* e = game->CreateParticleEntity(2, x, y, 9, 0, 0, 4, 4, 0, spawn, update, 0);
    // Replaces the 4 by 4 size of the particles with a wider area for the emitter itself.
    e->SetSize(60, 40);
    e->Show();
    e->Commit();
    return e;
  }
};

// A period counts only once the time is past it: at 1100 nothing is emitted, at 1101 one particle.
// By 1450 the periods ending at 1200, 1300 and 1400 have added three more, and the long gap to
// 5000 adds just the one still left of five.
TEST_F(ParticleKind, EmitsOnePerFullPeriodAndNoMoreThanTheCount) {
  ParticleEntity p(*Emitter(40, 30));
  p.SetEmission(5, 100, nullptr);
  p.Data()->lastEmission = 1000;
  struct Step {
    DWORD now;
    INT emitted;  // so far
  } steps[] = {{1050, 0}, {1100, 0}, {1101, 1}, {1450, 4}, {1460, 4}, {5000, 5}, {9000, 5}};
  INT emitted = 0;
  for (const Step& s : steps) {
    const INT before = p.Data()->toEmit;
    p.Update(s.now);
    // The drop in toEmit is the number emitted by this update.
    emitted += before - p.Data()->toEmit;
    EXPECT_EQ(emitted, s.emitted) << s.now;
  }
  EXPECT_EQ(p.Data()->liveCount, 5);
}

TEST_F(ParticleKind, SeededRunsReplayTheGenerator) {
  ParticleEntity p(*Emitter(40, 30));
  srand(7);
  MsvcRand expect{7};
  p.SetEmission(2, 10, nullptr);
  p.Data()->lastEmission = 1000;
  p.Update(1025);  // a late frame: two at once
  ASSERT_EQ(p.Data()->liveCount, 2);
  for (const Particle* q = p.Data()->first; q; q = q->next) {
    // Each particle draws three numbers in the order x, y, value, and the list runs in order of
    // emission. A change to either order breaks the replay although the ranges stay the same. The
    // offsets lie between -5 and 4.
    const INT sx = expect.Next() % 10 - 5, sy = expect.Next() % 10 - 5, v = expect.Next() % 20;
    // Updated once already: moved by its speed, one life spent.
    EXPECT_EQ(q->originX, 40);
    EXPECT_EQ(q->offsetX, sx);
    EXPECT_EQ(q->offsetY, sy);
    EXPECT_EQ(q->value, v);
    EXPECT_EQ(q->life, 99);
    EXPECT_DOUBLE_EQ(q->alpha, 1.0);
  }
}

TEST_F(ParticleKind, RisingParticlesAndALifeOfZero) {
  srand(3);
  MsvcRand expect{3};
  Particle q;
  // Draws life, both origins and both speeds in the order of the checks below; swapping two draws
  // in the spawn would shift the later values.
  RisingParticleSpawn(&q, nullptr);  // the defaults {10, 10, 100, 10, 1}
  EXPECT_EQ(q.life, expect.Next() % 100 + 1);
  EXPECT_EQ(q.originX, expect.Next() % 10 - 5);
  EXPECT_EQ(q.originY, expect.Next() % 10 - 5);
  EXPECT_EQ(q.speedX, expect.Next() % 10 + 1);
  EXPECT_EQ(q.speedY, expect.Next() % 1 + 1);
  // Taken before the update, which raises the speed by one and then moves the particle up by the
  // result: a speed of 5 gives an offset of -6.
  const INT speed = q.speedX;
  EXPECT_EQ(RisingParticleUpdate(&q, nullptr), q.life + 1 > 1 ? 1 : 0);
  EXPECT_EQ(q.offsetY, -(speed + 1));

  // Zeros would be the divisors of the random draws, so the spawn has to skip those draws. The
  // smallest life is 1, and the first update ends it.
  RisingParticleParams params{0, 0, 0, 0, 0};
  Particle z;
  RisingParticleSpawn(&z, &params);  // a life of 0 must not divide by 0
  EXPECT_EQ(z.life, 1);
  EXPECT_EQ(z.originX, 0);
  EXPECT_EQ(z.speedX, 0);
  EXPECT_EQ(RisingParticleUpdate(&z, &params), 0);
  Particle dead;
  dead.life = 0;
  EXPECT_EQ(DefaultParticleUpdate(&dead, nullptr), 0);
}

// Particles that move 10 px right per update and live for ever.
void SpawnStill(Particle* p, void*) { p->alpha = 1.0; }
// Returning 1 keeps the particle alive; an update that returns 0 reports it as finished.
INT MoveRight(Particle* p, void*) {
  p->offsetX += 10;
  return 1;
}

TEST_F(ParticleKind, ChangedParticlesAreRedrawnWhereTheyAreAndWereNot) {
  Entity* e = Emitter(30, 30, SpawnStill, MoveRight);
  ParticleEntity p(*e);
  p.SetEmission(1, 10, nullptr);
  p.Data()->lastEmission = 1000;
  // One full frame is drawn first. After it, the screen changes only where the particle updates
  // ask for it, which is what the wiped places below depend on.
  renderer->InvalidateAll();
  Render();
  p.Update(1020);  // emitted at (30, 30), then moved to (40, 30)
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(40, 30), RGB(255, 0, 0));
  EXPECT_EQ(screen.At(30, 30), RGB(0, 0, 0));
  p.Update(1040);  // to (50, 30)
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(50, 30), RGB(255, 0, 0));
  EXPECT_EQ(screen.At(40, 30), RGB(0, 0, 0));  // the old place was wiped
  EXPECT_TRUE(renderer->IsFrameDrawn());
  p.SetEmission(0, 10, nullptr);  // frees every particle
  p.Update(1060);
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(50, 30), RGB(0, 0, 0));
}

// The entity's box spans x 28 to 31 while its particle is drawn at 50. Redrawing only the box on
// destruction would leave the particle on the screen.
TEST_F(ParticleKind, DestroyedEmitterTakesItsParticlesOffTheScreen) {
  Entity* e = Emitter(30, 30, SpawnStill, MoveRight);
  e->SetSize(4, 4);
  e->Commit();
  ParticleEntity p(*e);
  p.SetEmission(1, 10, nullptr);
  p.Data()->lastEmission = 1000;
  renderer->InvalidateAll();
  Render();
  for (DWORD t : {1020u, 1040u}) p.Update(t);  // at (50, 30), far outside the entity's box
  ASSERT_EQ(Render(), 0);
  ASSERT_EQ(screen.At(50, 30), RGB(255, 0, 0));
  world->DestroyEntity(e->GetId());
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(50, 30), RGB(0, 0, 0));
}

// SetEmission takes over the block it is given. The block is released once, either when another
// replaces it or when the entity is destroyed, so the caller must not release it.
TEST_F(ParticleKind, EmissionBlockIsReplacedAndFreed) {
  enginetest::BlockCounter blocks;
  Entity* e = Emitter(40, 30);
  ParticleEntity p(*e);
  void* a = NewMessageBlock(sizeof(RisingParticleParams));
  void* b = NewMessageBlock(sizeof(RisingParticleParams));
  p.SetEmission(3, 0, a);
  // A period of 0 is replaced by a very long one.
  EXPECT_EQ(p.Data()->period, 1000000u);
  p.SetEmission(3, 50, b);
  EXPECT_EQ(blocks.Count(reinterpret_cast<UINT_PTR>(a)), 1);
  EXPECT_EQ(blocks.Count(reinterpret_cast<UINT_PTR>(b)), 0);
  world->DestroyEntity(e->GetId());
  EXPECT_EQ(blocks.Count(reinterpret_cast<UINT_PTR>(b)), 1);
}

// ---- clones and lists ----------------------------------------------------------------

TEST_F(PictureKind, ClonesShowTheirSourceAndRefuseClones) {
  AddPicture(5, 10, 10, {kGreen});
  Entity* source = Picture(5, 20, 20);
  source->SetAlpha(1.0);
  Entity* clone = world->CreateEntity(BIT_CLONE, 0, 60, 40, 1, 1, 0, 1, TRUE, 1.0);
  CloneEntity c(*clone);
  EXPECT_FALSE(c.SetClone(nullptr, TRUE));
  ASSERT_TRUE(c.SetClone(source, TRUE));
  EXPECT_EQ(clone->GetWidth(), 10);
  ASSERT_NE(clone->AddToLayer(renderer, 2), 0u);
  Entity* second = world->CreateEntity(BIT_CLONE, 0, 60, 40, 1, 1, 0, 1, TRUE, 1.0);
  // A clone is refused as a source, so clones cannot form chains or circles.
  EXPECT_FALSE(CloneEntity(*second).SetClone(clone, TRUE));
  renderer->InvalidateAll();
  ASSERT_EQ(Render(), 0);
  EXPECT_EQ(screen.At(60, 40), RGB(0, 255, 0));
  EXPECT_EQ(screen.At(20, 20), RGB(0, 255, 0));
}

// The release callback receives nothing but the entry's data, so the list it writes to has to be
// global. It must be set before the entity is destroyed and is cleared at the end, because it
// points to a local.
std::vector<std::string>* g_released = nullptr;
void NoteRelease(void* data) { g_released->push_back(static_cast<const char*>(data)); }

TEST_F(PictureKind, ListEntriesAreReleasedWithTheEntity) {
  std::vector<std::string> released;
  g_released = &released;
  static char one[] = "one", two[] = "two";
  // Allocated with new[] because Create takes the array over and frees it. The texts are static,
  // as NoteRelease records them without freeing them.
  auto* source = new ListEntry[2]{{1, one, 0, NoteRelease}, {2, two, 0, NoteRelease}};
  Entity* e = world->CreateEntity(BIT_LIST, 0, 0, 0, 0, 0, 0, 1, FALSE, 1.0);
  ListEntity(*e).Create(source, 2, 1);  // the source array goes (LeakSanitizer watches)
  ASSERT_EQ(ListEntity(*e).Data()->count, 2);
  world->DestroyEntity(e->GetId());
  EXPECT_EQ(released, (std::vector<std::string>{"one", "two"}));
  g_released = nullptr;
}

}  // namespace

// The bars that carry the table's buttons: the operation bar (peng, kong,
// chi, hu, pass) and the system bar (music, skin, sort, trustee, screenshot).
#include <memory>

#include "engine/core/control.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/core/world.h"
#include "table/mahjong_table_game.h"
#include "table/table_buttons.h"

namespace {
constexpr INT kToolSide = 30;
constexpr UINT kScreenshotBorder = 0x37450E, kScreenshotText = 0x936DF3;
}  // namespace

INT TableToolButton::OnMessage(EngineMessage* message) {
  if (!message) return 1;
  World* world = GetWorld();
  if (message->id == IE_HOVER) {
    if (world) world->PostToQueue(210051, GetUserValue());
    return 1;
  }
  if (message->id == IE_HOVEREND) {
    if (world) world->PostToQueue(210052, 0);
    return 1;
  }
  return TableButton::OnMessage(message);
}

Control* MahjongTableGame::CreateToolButton(int x, int y, const PictureRef* frame, UINT command,
                                            const char* userValue) {
  if (!frame) return nullptr;
  TableToolButton* b = RegisterEngineObject(GetSceneWorld(), std::make_unique<TableToolButton>());
  if (!b->Create(command, x, y, frame->width, frame->height, FALSE)) {
    b->Destroy();
    return nullptr;
  }
  b->SetBackground(0, FALSE);
  b->SetPicture(*frame, 0.0, 1.0, FALSE);
  b->SetUserValue(reinterpret_cast<UINT_PTR>(userValue));
  b->Refresh();
  return b->GetControl();
}

// The screenshot button draws its caption instead of a picture.
Control* MahjongTableGame::CreateScreenshotButton() {
  TableToolButton* b = RegisterEngineObject(GetSceneWorld(), std::make_unique<TableToolButton>());
  if (!b->Create(210035, -100, -100, kToolSide, kToolSide, FALSE)) {
    b->Destroy();
    return nullptr;
  }
  b->SetBorderColor(kScreenshotBorder, FALSE);
  b->SetTextColor(kScreenshotText, FALSE);
  b->SetBackground(0, FALSE);
  b->SetText(0, 8, "截屏", FALSE);
  b->SetUserValue(reinterpret_cast<UINT_PTR>("截屏"));
  b->Refresh();
  return b->GetControl();
}


INT MahjongTableGame::SystemBarZ() {
  BUTTONFRAME* bar = GetSystemBar();
  Entity* plane = bar ? bar->GetEntity() : nullptr;
  return plane ? plane->GetZ() : 1;
}

BUTTONFRAME* MahjongTableGame::FrameOf(UINT controlId) {
  Control* c = controlId ? GetSceneWorld().GetControl(controlId) : nullptr;
  return c ? dynamic_cast<BUTTONFRAME*>(c->owner) : nullptr;
}

// Steps 3-5 of the bars' making: the two frames, the tool buttons, and the
// hover of each tool button delivered to the button itself.
void MahjongTableGame::CreateBarFrames() {
  // A fresh picture set per making, so a skin switch's rebuild is seen as new.
  static const ButtonFramePictures kNoPictures{};
  const ButtonFramePictures* operatePictures = m_operateBarFrames.size() >= 3 ? BarPictures(0, true) : &kNoPictures;
  const ButtonFramePictures* systemPictures = m_systemBarFrames.size() >= 3 ? BarPictures(1, true) : &kNoPictures;
  if (BUTTONFRAME* bar = CreateButtonFrame(5, operatePictures)) {
    m_operateBar = bar->GetControlId();
    m_pOperateBar = bar;
    m_nChiButton = m_operateButtons[OperateButton::CHI];
    const int order[5] = {OperateButton::PASS, OperateButton::HU, OperateButton::KONG, OperateButton::PENG,
                          OperateButton::CHI};
    for (int slot = 0; slot < 5; ++slot)
      if (Control* c = GetOperateButton(order[slot])) bar->OnButton(slot, c);
  }
  // The system bar has six slots for its five buttons; the last stays empty.
  BUTTONFRAME* bar = CreateButtonFrame(6, systemPictures);
  if (bar) m_systemBar = bar->GetControlId();
  m_pSystemBar = bar;
  const struct {
    UINT command;
    const char* userValue;
  } tools[4] = {{210028, "音乐"}, {210029, "换肤"}, {210030, "排序"}, {210031, "托管"}};
  for (int i = 0; i < 4; ++i) {
    PictureRef frame{};
    GetBarButtonFrame(&frame, tools[i].command);
    Control* c = CreateToolButton(-100, -100, &frame, tools[i].command, tools[i].userValue);
    m_toolButtons[i] = c ? c->id : 0;
  }
  Control* screenshot = CreateScreenshotButton();
  m_toolButtons[4] = screenshot ? screenshot->id : 0;
  m_trusteeButton = m_toolButtons[3];
  for (int slot = 0; slot < 5; ++slot) {
    Control* c = m_toolButtons[slot] ? GetSceneWorld().GetControl(m_toolButtons[slot]) : nullptr;
    if (bar && c) bar->OnButton(slot, c);
    if (auto* w = c ? dynamic_cast<Widget*>(c->owner) : nullptr) {
      w->SetControlSlot(IE_HOVER, 0, 0);
      w->SetControlSlot(IE_HOVEREND, 0, 0);
    }
  }
}

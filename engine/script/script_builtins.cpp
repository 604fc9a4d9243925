// The built-in functions a script can call: the core group and the groups of
// planes and pictures, entities, and resources.
#include <cstdio>
#include <string>

#include "engine/core/engine_log.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/core/world.h"
#include "engine/render/sound_player.h"
#include "engine/script/script_interpreter.h"

namespace {

// Used on both axes for new planes and pictures: far outside any screen, so an entity stays out of
// sight until the script places it with 坐标.
constexpr INT kParked = -100000;
// Full red and blue, that is magenta: the fill of a plane created without a colour, and the last
// argument of both DrawPicture calls below.
constexpr COLORREF kColorKey = 0xFF00FF;

bool Is(const ScriptRun* run, const char* name) { return run->GetCallee().EqualsText(name); }
INT Int(const ScriptRun* run, size_t i) { return run->GetParam(i).ToInt(); }
double Dbl(const ScriptRun* run, size_t i) { return run->GetParam(i).ToDouble(); }
std::string Text(const ScriptRun* run, size_t i) { return run->GetParam(i).GetText(); }

// Results travel back in the parameter list itself, so the arguments are gone after this call;
// whatever is still needed of them must be read before.
void SetResult(ScriptRun* run, const ScriptValue& v) {
  run->ClearParams();
  run->PushParam(v);
}

// The link flags of a 绑定实体 word; 0 for an unknown word.
UINT LinkFlag(const std::string& w) {
  // The combined words are sums of single ones: 标准 is 2|4|8|0x20 = 0x2E. 全部 is 1|2|4|8|0x20|0x40 =
  // 0x6F plus 0x4000, a bit no single word gives; the 0x1000 of 记忆显示 is not in it.
  static const struct {
    const char* word;
    UINT flag;
  } kWords[] = {{"位置", 2},   {"显示", 4},        {"半透明", 8},   {"刷新", 0x20},   {"放缩", 0x40},
                {"删除", 1},   {"记忆显示", 0x1000}, {"标准", 0x2E}, {"全部", 0x406F}};
  for (const auto& k : kWords)
    if (w == k.word) return k.flag;
  return 0;
}

}  // namespace

// ScriptNotHandled at the end means only that the name is not in this group, so another group can
// still be asked. A name that matches but has too few parameters is an error at once.
UINT ScriptInterpreter::CallCore(ScriptRun* run) {
  const size_t n = run->GetParamCount();
  if (Is(run, "等待") || Is(run, "WAIT")) {
    if (n < 1) return ReportCallError(run, kParamsMissing);
    const INT ms = Int(run, 0);
    // The run's own address goes along as a message parameter, so the run has to outlive the wait.
    // A negative time counts as 0. The status changes only after the request was accepted;
    // otherwise the run would wait for a message nobody sends.
    if (!MessageAction(static_cast<DWORD>(ms < 0 ? 0 : ms), kResumeMessage, reinterpret_cast<UINT_PTR>(run),
                       GetControlId(), 0))
      return ReportCallError(run, kCallFailed);
    run->SetStatus(ScriptWait);
    return ScriptWait;
  }
  if (Is(run, "红黄绿") || Is(run, "颜色") || Is(run, "RGB")) {
    if (n < 3) return ReportCallError(run, kParamsMissing);
    // Only the low byte of each part counts: 256 becomes 0 and -1 becomes 255. Parts 1, 2, 3 give
    // 1 + 512 + 196608 = 197121, with red in the lowest byte as in a COLORREF.
    auto byte = [&](size_t i) { return static_cast<UINT>(Int(run, i)) & 0xFF; };
    SetResult(run, ScriptValue(byte(0) + byte(1) * 256 + byte(2) * 65536));
    return ScriptNext;
  }
  if (Is(run, "触发脚本") || Is(run, "RUNSCRIPT")) {
    if (n < 1) return ReportCallError(run, kParamsMissing);
    std::string args;
    for (size_t i = 1; i < n; ++i) args += (i > 1 ? "," : "") + Text(run, i);
    StartScript(run->GetParam(0), ScriptValue(args, TypeString));
    return ScriptNext;
  }
  if (Is(run, "获取当前屏幕大小")) {
    run->ClearParams();
    run->PushParam(ScriptValue(GetScreenWidth()));
    run->PushParam(ScriptValue(GetScreenHeight()));
    return ScriptNext;
  }
  if (Is(run, "时间戳")) {
    if (n < 1) return ReportCallError(run, kParamsMissing);
    WriteLog("%d:%s", static_cast<INT>(GetCachedEngineTime()), run->GetParam(0).c_str());
    return ScriptNext;
  }
  if (Is(run, "播放音效")) {
    if (n < 1) return ReportCallError(run, kParamsMissing);
    // Without a world or a sound player nothing is played, and the call still counts as done, so
    // the script runs on.
    if (GetWorld() && GetWorld()->GetSoundPlayer()) GetWorld()->GetSoundPlayer()->PlayEffectName(run->GetParam(0).c_str());
    return ScriptNext;
  }
  return ScriptNotHandled;
}

UINT ScriptInterpreter::CallPlanes(ScriptRun* run) {
  const size_t n = run->GetParamCount();
  if (Is(run, "创建平面")) {
    if (n < 2) return ReportCallError(run, kParamsMissing);
    const COLORREF fill = n >= 3 ? static_cast<COLORREF>(Int(run, 2)) : kColorKey;
    const INT layer = n >= 4 ? Int(run, 3) : 4;
    Entity* e = CreatePlane(layer, kParked, kParked, Int(run, 0), Int(run, 1), fill, 0);
    if (!e) return ReportCallError(run, kCallFailed);
    SetResult(run, ScriptValue(e->GetId()));
    return ScriptNext;
  }
  if (Is(run, "创建图片")) {
    if (n < 1) return ReportCallError(run, kParamsMissing);
    const INT index = n >= 2 ? Int(run, 1) : 0;
    const PictureRef frame = GetPictureFrameRectByName(run->GetParam(0).c_str(), index);
    const INT layer = n >= 3 ? Int(run, 2) : 4;
    // A pictureId of 0 means there is no such frame; no entity is made then, and the null pointer
    // leads to the same error as a failed creation.
    Entity* e = frame.pictureId ? CreatePictureEntityEx(layer, kParked, kParked, frame.pictureId, frame.sourceX,
                                                        frame.sourceY, frame.width, frame.height, index, 0, 0)
                                : nullptr;
    if (!e) return ReportCallError(run, kCallFailed);
    SetResult(run, ScriptValue(e->GetId()));
    return ScriptNext;
  }
  return ScriptNotHandled;
}

// The parameters are an entity id and then a row of command words, each followed by its own
// arguments. With id, 坐标, 10, 20, 显示 the loop reads 坐标 at 1, skips its two arguments and finds 显示
// at 4. An error midway keeps the commands already carried out but returns before Commit.
UINT ScriptInterpreter::OperateEntity(ScriptRun* run) {
  const size_t n = run->GetParamCount();
  if (n < 2) return ReportCallError(run, kParamsMissing);
  World* w = GetWorld();
  const UINT id = static_cast<UINT>(Int(run, 0));
  Entity* e = w ? w->GetEntity(id) : nullptr;
  if (!e) return ReportCallError(run, kCallFailed);
  size_t i = 1;
  auto need = [&](size_t k) { return i + k <= n; };
  while (i < n) {
    const std::string c = Text(run, i++);
    const size_t args = c == "坐标" || c == "位移" || c == "宽高" || c == "放缩" ? 2
                        : c == "绕点旋转"                                        ? 3
                        : c == "显示" || c == "隐藏" || c == "删除"              ? 0
                                                                                  : 1;
    // This list has to match the branches below: the last else deletes the entity without testing
    // the word, so a word added here without a branch of its own would destroy the entity.
    const bool known = c == "坐标" || c == "位移" || c == "显示" || c == "隐藏" || c == "半透明" || c == "图层" ||
                       c == "图层升降" || c == "角度" || c == "旋转" || c == "绕点旋转" || c == "宽高" ||
                       c == "放缩" || c == "删除";
    if (!known) return ReportCallError(run, kIllegalParams);
    if (!need(args)) return ReportCallError(run, kParamsMissing);
    if (c == "坐标") e->SetPos(Int(run, i), Int(run, i + 1));
    else if (c == "位移") e->MoveBy(Int(run, i), Int(run, i + 1));
    else if (c == "显示") e->Show();
    else if (c == "隐藏") e->Hide();
    else if (c == "半透明") e->SetAlpha(Dbl(run, i));
    else if (c == "图层") e->SetZ(Int(run, i));
    else if (c == "图层升降") e->ChangeZ(Int(run, i));
    else if (c == "角度") e->SetAngle(Dbl(run, i));
    else if (c == "旋转") e->RotateBy(Dbl(run, i));
    else if (c == "绕点旋转") e->RotateAboutPoint(Int(run, i), Int(run, i + 1), Dbl(run, i + 2));
    else if (c == "宽高") e->SetSize(Int(run, i), Int(run, i + 1));
    else if (c == "放缩") e->ResizeBy(Int(run, i), Int(run, i + 1));
    else {  // 删除
      // The entity is gone from here on, so the function returns at once: there is no Commit, and
      // words after 删除 are not read.
      w->DestroyEntity(id);
      return ScriptNext;
    }
    i += args;
  }
  e->Commit();
  return ScriptNext;
}

// The answers are collected aside because the questions are still being read from the same
// parameter list; on an error that list is left as it came. A visible entity at 10, 20 asked for
// 坐标 and 显示 gives "10,20,TRUE".
UINT ScriptInterpreter::ReadEntity(ScriptRun* run) {
  const size_t n = run->GetParamCount();
  if (n < 2) return ReportCallError(run, kParamsMissing);
  Entity* e = GetWorld() ? GetWorld()->GetEntity(static_cast<UINT>(Int(run, 0))) : nullptr;
  if (!e) return ReportCallError(run, kCallFailed);
  std::string answers;
  auto add = [&](const std::string& a) { answers += (answers.empty() ? "" : ",") + a; };
  auto decimal = [](double d) {
    char b[64];
    // "%f" writes six decimals: 0.5 is answered as "0.500000".
    snprintf(b, sizeof b, "%f", d);
    return std::string(b);
  };
  for (size_t i = 1; i < n; ++i) {
    const std::string q = Text(run, i);
    if (q == "坐标") add(std::to_string(e->GetX()) + "," + std::to_string(e->GetY()));
    else if (q == "左边") add(std::to_string(e->GetLeft()));
    else if (q == "右边") add(std::to_string(e->GetRight()));
    else if (q == "上边") add(std::to_string(e->GetTop()));
    else if (q == "下边") add(std::to_string(e->GetBottom()));
    else if (q == "宽度") add(std::to_string(e->GetWidth()));
    else if (q == "高度") add(std::to_string(e->GetHeight()));
    else if (q == "显示") add(e->IsVisible() ? "TRUE" : "FALSE");
    else if (q == "半透明") add(decimal(e->GetAlpha()));
    else if (q == "图层") add(std::to_string(e->GetZ()));
    else if (q == "角度") add(decimal(e->GetAngle()));
    else if (q == "老爸") add(std::to_string(e->GetParent() ? e->GetParent()->GetId() : 0));
    else if (q == "类型") add(std::to_string(e->GetKind()));
    else if (q == "儿子") {
      // 儿子 is the one question with an argument. The ++i below uses up the index, so the loop goes
      // on with the word behind it and does not take the number for a question.
      if (i + 1 >= n) return ReportCallError(run, kParamsMissing);
      Entity* child = e->GetChild(Int(run, ++i));
      if (!child) return ReportCallError(run, kCallFailed);
      add(std::to_string(child->GetId()));
    } else {
      return ReportCallError(run, kIllegalParams);
    }
  }
  run->SplitParams(answers);
  return ScriptNext;
}

UINT ScriptInterpreter::CallEntities(ScriptRun* run) {
  const size_t n = run->GetParamCount();
  World* w = GetWorld();
  if (Is(run, "操作实体")) return OperateEntity(run);
  if (Is(run, "读取实体")) return ReadEntity(run);
  if (Is(run, "绑定实体")) {
    if (n < 2) return ReportCallError(run, kParamsMissing);
    const UINT parent = static_cast<UINT>(Int(run, 0)), child = static_cast<UINT>(Int(run, 1));
    if (!w || !w->GetEntity(parent) || !w->GetEntity(child)) return ReportCallError(run, kCallFailed);
    // With no words the link gets the same flags as 标准. As soon as one word is given the flags
    // start from 0, so 位置 and 显示 together make 2|4 = 6.
    UINT flags = n == 2 ? 0x2E : 0;
    for (size_t i = 2; i < n; ++i) {
      const UINT f = LinkFlag(Text(run, i));
      if (!f) return ReportCallError(run, kIllegalParams);
      flags |= f;
    }
    w->AddChildEntity(parent, child, flags);
    return ScriptNext;
  }
  if (Is(run, "解除绑定")) {
    if (n < 2) return ReportCallError(run, kParamsMissing);
    const UINT parent = static_cast<UINT>(Int(run, 0));
    if (!w || parent == 0) return ReportCallError(run, kCallFailed);
    for (size_t i = 1; i < n; ++i) w->RemoveChildEntity(parent, static_cast<UINT>(Int(run, i)));
    return ScriptNext;
  }
  if (Is(run, "贴图")) {
    if (n < 2) return ReportCallError(run, kParamsMissing);
    Entity* e = w ? w->GetEntity(static_cast<UINT>(Int(run, 0))) : nullptr;
    if (!e || !(e->GetKind() & BIT_CANVAS)) return ReportCallError(run, kCallFailed);
    const INT frame = n >= 3 ? Int(run, 2) : 0;
    // Place and size count only as whole pairs: with 4 parameters the lone x is ignored and the
    // picture goes to 0, 0; with 6 the lone width is ignored and both sizes are passed as 0.
    const INT x = n >= 5 ? Int(run, 3) : 0, y = n >= 5 ? Int(run, 4) : 0;
    const INT width = n >= 7 ? Int(run, 5) : 0, height = n >= 7 ? Int(run, 6) : 0;
    const PictureRef r = GetPictureFrameRectByName(run->GetParam(1).c_str(), frame);
    CanvasEntity(*e).DrawPicture(x, y, PicturePart{r.pictureId, r.sourceX, r.sourceY, r.width, r.height}, width,
                                 height, 0.0, 1.0, kColorKey);
    return ScriptNext;
  }
  if (Is(run, "操作图片")) return OperatePicture(run);
  if (Is(run, "操作平面")) return OperatePlane(run);
  return ScriptNotHandled;
}

// Carries out one command per call, unlike OperateEntity and OperatePlane; parameters beyond those
// it needs are ignored. An unknown word is answered with ScriptNotHandled, which CallEntities
// passes on.
UINT ScriptInterpreter::OperatePicture(ScriptRun* run) {
  const size_t n = run->GetParamCount();
  if (n < 2) return ReportCallError(run, kParamsMissing);
  Entity* e = GetWorld() ? GetWorld()->GetEntity(static_cast<UINT>(Int(run, 0))) : nullptr;
  if (!e || !(e->GetKind() & BIT_SINGLE)) return ReportCallError(run, kCallFailed);
  PictureEntity picture(*e);
  const std::string c = Text(run, 1);
  if (c == "切帧" || c == "跳帧") {
    const INT k = n >= 3 ? Int(run, 2) : 1;
    // 切帧 moves on from the current frame, 跳帧 goes to the frame given: at frame 3 with the number 2
    // they lead to 5 and to 2. Without a number k is 1.
    picture.SetFrame(c == "切帧" ? picture.GetFrame() + k : k);
    return ScriptNext;
  }
  if (c == "载入") {
    if (n < 3) return ReportCallError(run, kParamsMissing);
    const PictureRef r = GetPictureFrameRectByName(run->GetParam(2).c_str(), n >= 4 ? Int(run, 3) : 0);
    if (!r.pictureId) return ReportCallError(run, kCallFailed);
    picture.SetPicture(r.pictureId, r.sourceX, r.sourceY, r.width, r.height, 0);
    e->Commit();
    return ScriptNext;
  }
  if (c == "背景色") {
    if (n < 3) return ReportCallError(run, kParamsMissing);
    picture.SetBackColor(static_cast<UINT>(Int(run, 2)));
    e->Commit();
    return ScriptNext;
  }
  if (c == "播放") {
    // A limit needs both the unit and the number. With the unit alone, or a unit that is none of
    // the three, mode 0 and count -1 are passed.
    INT mode = 0, count = -1;
    if (n >= 4) {
      const std::string unit = Text(run, 2);
      if (unit == "时间") mode = 2, count = Int(run, 3);
      else if (unit == "帧数") mode = 1, count = Int(run, 3);
      else if (unit == "轮数") mode = 0, count = Int(run, 3);
    }
    PlayFrames(e, mode, count, 0, 0, 0, 0, 0);
    return ScriptNext;
  }
  return ScriptNotHandled;
}

// Works through a row of commands in the order given, as OperateEntity does, but on the canvas. An
// error midway leaves the effects of the earlier commands in place.
UINT ScriptInterpreter::OperatePlane(ScriptRun* run) {
  const size_t n = run->GetParamCount();
  if (n < 2) return ReportCallError(run, kParamsMissing);
  Entity* e = GetWorld() ? GetWorld()->GetEntity(static_cast<UINT>(Int(run, 0))) : nullptr;
  if (!e || !(e->GetKind() & BIT_CANVAS)) return ReportCallError(run, kCallFailed);
  CanvasEntity canvas(*e);
  size_t i = 1;
  while (i < n) {
    const std::string c = Text(run, i++);
    const size_t args = c == "宽高" ? 2 : c == "文字" ? 3 : c == "贴图" ? 4 : 1;
    if (c != "宽高" && c != "底色" && c != "背景色" && c != "边界色" && c != "文字" && c != "贴图")
      return ReportCallError(run, kIllegalParams);
    if (i + args > n) return ReportCallError(run, kParamsMissing);
    // Read before the word is looked at. The index is within the list because each command here
    // takes at least one argument and their presence was just checked.
    const COLORREF colour = static_cast<COLORREF>(Int(run, i));
    if (c == "宽高") canvas.Resize(Int(run, i), Int(run, i + 1));
    else if (c == "底色") canvas.SetFillColor(colour);
    else if (c == "背景色") canvas.SetTint(colour);
    else if (c == "边界色") canvas.DrawBorder(colour);
    else if (c == "文字") canvas.DrawText(Int(run, i), Int(run, i + 1), run->GetParam(i + 2).c_str());
    else {
      const PictureRef r = GetPictureFrameRectByName(run->GetParam(i + 2).c_str(), Int(run, i + 3));
      canvas.DrawPicture(Int(run, i), Int(run, i + 1), PicturePart{r.pictureId, r.sourceX, r.sourceY, r.width, r.height},
                         0, 0, 0.0, 1.0, kColorKey);
    }
    i += args;
  }
  return ScriptNext;
}

UINT ScriptInterpreter::CallResources(ScriptRun* run) {
  const size_t n = run->GetParamCount();
  if (Is(run, "设置资源目录")) {
    if (n < 1) return ReportCallError(run, kParamsMissing);
    SetResourceDirectory(run->GetParam(0).c_str());
    return ScriptNext;
  }
  if (Is(run, "动态加载")) {
    if (n < 1) return ReportCallError(run, kParamsMissing);
    // The results are not looked at, so no script error is reported from here for a picture that
    // could not be had.
    for (size_t i = 0; i < n; ++i) FindOrLoadPicture(run->GetParam(i).c_str(), nullptr, 0, TRUE);
    return ScriptNext;
  }
  return ScriptNotHandled;
}

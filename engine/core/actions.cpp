/*
 * Builds the headers and command records of timed actions and holds the callbacks that advance
 * them. A callback does one tick's work per call, so the pace follows the action's interval.
 * Progress that must outlast a tick, such as a speed, a remaining count or a start time, lives in
 * the header words or in the entity itself. Changes to position, size and alpha are followed by
 * Commit.
 */
#include "engine/core/actions.h"

#include <cmath>
#include <cstdlib>

#include "engine/core/engine_log.h"
#include "engine/core/engine_util.h"
#include "engine/core/entity.h"
#include "engine/core/kinds.h"
#include "engine/core/world.h"

ActionHeader MakeActionHeader(DWORD interval, UINT messageId, UINT_PTR parameter, UINT target) {
  ActionHeader h;
  const DWORD now = GetCachedEngineTime();
  h.w[AW_LAST_TICK] = now;
  h.w[AW_START] = now;
  h.w[AW_INTERVAL] = interval;
  h.w[AW_TARGET_X] = -100;
  h.w[AW_TARGET_Y] = -100;
  h.w[AW_MESSAGE] = messageId;
  h.w[AW_PARAMETER] = static_cast<INT_PTR>(parameter);
  h.w[AW_MESSAGE_TARGET] = target;
  return h;
}

ApplyRecord MakeCancelCommand(UINT entityId, UINT level, INT mode) {
  ApplyRecord r;
  r.flags = AC_CANCEL_ENTITY;
  r.successor = entityId;
  r.level = level;
  r.paused = mode;
  // id stays 0, as in a cancelled record, so this flag tells the two apart.
  r.command = true;
  return r;
}

ApplyRecord MakePauseCommand(UINT actionId, UINT key) {
  ApplyRecord r;
  r.flags = AC_PAUSE;
  r.successor = actionId;
  r.resumeKey = key;
  r.command = true;
  return r;
}

INT ActMove(Entity* e, ActionHeader* h, World*, DWORD) {
  if (!e) return 1;
  INT x = e->GetX(), y = e->GetY();
  const INT tx = h->Int(AW_TARGET_X), ty = h->Int(AW_TARGET_Y);
  if (x == tx && y == ty) return 1;
  INT speed = h->Int(7);
  // Word 7 is in hundredths of a pixel per tick: 250 gives a step of 2, and below 100 the step is
  // 0 until word 9 or 10 has raised the speed.
  const INT step = speed / 100;
  if (ty == y && std::abs(tx - x) > step) {
    x += tx > x ? step : -step;
  } else if (tx == x && std::abs(ty - y) > step) {
    y += ty > y ? step : -step;
  } else {
    const double dx = static_cast<double>(tx) - x, dy = static_cast<double>(ty) - y;
    const INT d = static_cast<INT>(std::sqrt(dx * dx + dy * dy));
    // From (0, 0) to (30, 40) with step 5, d is 50 and the move is 3 and 4. Once the step reaches
    // d the position snaps to the target, so it can't overshoot.
    if (step < d) {
      x += RoundAway(step * dx / d);
      y += RoundAway(step * dy / d);
    } else {
      x = tx, y = ty;
    }
  }
  e->SetPos(x, y);
  e->Commit();
  const INT increment = h->Int(9), factor = h->Int(10), max = h->Int(8);
  if (increment) speed += increment;
  // Word 10 is in thousandths: 100 turns a speed of 500 into 1100 * 500 / 1000 = 550. The 64-bit
  // product avoids overflow on the way.
  if (factor) speed = static_cast<INT>((static_cast<int64_t>(factor) + 1000) * speed / 1000);
  // A magnitude above that of max can't be 0, so dividing by it to get the sign is defined.
  if (max && std::abs(speed) > std::abs(max)) speed = (speed / std::abs(speed)) * max;
  h->Set(7, speed);
  // Landing on the target still returns 0; the comparison at the top finishes the action on the
  // next call.
  return 0;
}

INT ActFade(Entity* e, ActionHeader* h, World*, DWORD) {
  if (!e) return 1;
  const double a = e->GetAlpha(), t = h->Int(8) / 100.0, s = h->Int(7) / 100.0;
  if (s == 0) return 1;
  if ((s < 0 && a <= t) || (s > 0 && a >= t)) {
    e->SetAlpha(t);
    e->Commit();
    return 1;
  }
  const double next = a + s;
  // The last step is cut to the target, and the next call then finishes.
  e->SetAlpha((s > 0 && next >= t) || (s < 0 && next <= t) ? t : next);
  e->Commit();
  return 0;
}

INT ActResize(Entity* e, ActionHeader* h, World*, DWORD) {
  if (!e) return 1;
  const INT tw = h->Int(7), th = h->Int(8), sw = h->Int(9), sh = h->Int(10);
  INT w = e->GetWidth(), hh = e->GetHeight();
  if (w == tw && hh == th) return 1;
  auto grow = [](INT v, INT step, INT target) {
    v += step;
    // With target 100, a step of 15 takes 90 to 105 and is cut to 100. A step of 0 takes the
    // shrinking branch, where a value below the target jumps to it.
    return step < 1 ? (v < target ? target : v) : (v > target ? target : v);
  };
  w = grow(w, sw, tw);
  hh = grow(hh, sh, th);
  e->SetSize(w, hh);
  e->Commit();
  return 0;
}

INT ActWait(Entity*, ActionHeader* h, World*, DWORD now) {
  // The wait counts from the first call, so time spent queued behind earlier actions is not part
  // of it.
  if (h->w[AW_CALLS]++ == 0) h->w[AW_START] = now;
  // Unsigned subtraction survives a wrap of the clock: start 0xFFFFFFF0 and now 0x10 give 32.
  return now - h->Time(AW_START) >= static_cast<DWORD>(h->Int(AW_VALUE)) ? 1 : 0;
}

INT ActNone(Entity*, ActionHeader*, World*, DWORD) { return 1; }

INT ActCountdown(Entity*, ActionHeader* h, World* world, DWORD) {
  const INT count = h->Int(AW_VALUE);
  if (count <= 0) return 1;
  h->Set(AW_VALUE, count - 1);
  const EngineMessage m{static_cast<UINT>(h->w[AW_MESSAGE]), static_cast<UINT_PTR>(h->w[AW_PARAMETER]),
                        static_cast<UINT>(h->w[AW_MESSAGE_TARGET])};
  // The message was copied before this, so the last count still posts it; clearing the word keeps
  // the completion from naming it again.
  if (count - 1 == 0) h->Set(AW_MESSAGE, 0);
  if (world) world->PostMessage(m, 0);
  return 0;
}

INT ActFrames(Entity* e, ActionHeader* h, World* world, DWORD now) {
  if (!e) return 1;
  PictureEntity picture(*e);
  if (h->w[AW_CALLS]++ == 0) h->w[AW_START] = now;
  const DWORD start = h->Time(AW_START), elapsed = now - start;
  const INT mode = h->Int(7);
  INT count = h->Int(8);
  const INT frames = picture.GetFrameCount();
  switch (mode) {
    case 0: {
      if (!picture.Data() || frames == 0) return 1;
      const INT limit = h->Int(AW_VALUE);
      if (limit > 0 && elapsed > static_cast<DWORD>(limit)) {
        picture.SetFrame(frames - 1);
        return 1;
      }
      if (picture.GetFrame() == frames - 1 && count >= 0) {
        // A count of 1 ends here, while 0 drops to -1 and then loops like any negative count,
        // until the time limit if one is set.
        h->Set(8, count - 1);
        if (count == 1) return 1;
      }
      break;
    }
    case 1:
      if (count <= 0) return 1;
      h->Set(8, --count);
      h->Set(AW_INTERVAL, picture.NextFrame());
      return count == 0 ? 1 : 0;
    case 2:
      h->Set(AW_VALUE, static_cast<INT_PTR>(elapsed));
      if (count >= 0 && elapsed > static_cast<DWORD>(count)) return 1;
      break;
    case 3:
      picture.SetFrame(count & 0xFFFF);
      return 1;
    default:
      return 1;
  }
  if (now != start) {
    const UINT delay = picture.SetFrameByTime(elapsed);
    h->Set(AW_INTERVAL, delay ? delay : (world ? world->GetFrameInterval() : 0));
  }
  return 0;
}

INT ActParticles(Entity* e, ActionHeader*, World*, DWORD now) {
  if (!e) return 1;
  ParticleEntity particles(*e);
  ParticleData* pd = particles.Data();
  if (!pd) return 1;
  if (!pd->running) return 0;
  if (pd->stopRequested) {
    particles.SetRunning(FALSE);
    pd->stopRequested = false;
    return 1;
  }
  particles.Update(now);
  if (pd->toEmit > 0) return 0;
  // The request makes the next call clear running and finish, the same path a stop requested
  // elsewhere takes.
  if (pd->liveCount == 0) pd->stopRequested = true;
  return 0;
}

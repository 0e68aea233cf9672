/*
 * Carries out recognised console commands. exec() has recognize() classify the line and passes
 * only complete, acting commands to execCommand(), which fetches the world, player, session and
 * camera anew for each command and switches on the type. Simple commands act right there; those
 * that deal with script symbols or the clock go on to the helper methods. The bool result travels
 * back unchanged, so false covers an unknown line, a missing game object and a bad argument alike.
 */
#include "devconsole.h"

#include "camera.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "morrak.h"
#include "resources.h"
#include "world/aiqueue.h"
#include "world/objects/npc.h"
#include "world/triggers/triggerevent.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// The leading integer part, as from_chars reads it: "100.7" is 100, "x" fails.
bool readInt(std::string_view s, int32_t& out) {
  // from_chars takes no leading '+' or space, and a number too large for 32 bits fails as well.
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc();
}

// A console number is typed by hand: a leading '+' is allowed, anything that is not a finite
// number rejects the line rather than reaching the game as infinity or NaN.
bool readFiniteFloat(std::string_view s, float& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  float v      = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also parses "inf" and "nan" without an error, hence the second test. The local v
  // keeps out untouched on failure.
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

bool DevConsole::exec(std::string_view line) {
  const CmdVal v = recognize(line);
  switch (v.cmd.type) {
    // A blank line is no error, it just does nothing.
    case C_None:
      return true;
    case C_Incomplete:
    case C_Extra:
    case C_Invalid:
      return false;
    default:
      return execCommand(v);
  }
}

bool DevConsole::teleport(Npc& player, const Vantor::Vec3& to) {
  // The interaction has to end before the move; if setInteraction refuses, the player stays in
  // place and the command fails.
  if (!player.setInteraction(nullptr, false)) return false;
  player.setPosition(to);
  player.updateTransform();
  return true;
}

bool DevConsole::execCommand(const CmdVal& v) {
  Morrak* app = Morrak::inst();
  if (app == nullptr) return false;
  // Each of these may be null, so a case tests the ones it dereferences before doing anything with
  // them.
  World* world         = app->world();
  Npc* player          = app->player();
  GameSession* session = app->gameSession();
  Camera* camera       = app->camera();
  const auto& args     = v.argv;

  switch (v.cmd.type) {
    case C_PrintVar:
      return world != nullptr && printVariable(world, args[0]);
    case C_SetVar:
      return world != nullptr && player != nullptr && setVariable(world, args[0], args[1]);
    case C_PlayAni:
      return player != nullptr && player->playAnimByName(args[0], BS_NONE) != nullptr;
    case C_ToggleFrame:
      app->setFRate(!app->doFrate());
      return true;
    case C_ToggleShowRay:
      app->setVobRays(!app->doVobRays());
      return true;
    case C_ToggleVobBox:
      app->setVobBox(!app->doVobBox());
      return true;
    case C_SetTime:
      return world != nullptr && setTime(*world, args[0], args[1]);
    case C_ToggleDesktop:
      app->toggleDesktop();
      return true;
    case C_ToggleTime:
      app->setClock(!app->doClock());
      return true;
    case C_TimeMultiplyer: {
      if (session == nullptr) return false;
      float x = 1;
      if (!args[0].empty() && !readFiniteFloat(args[0], x)) return false;
      // Negative factors become 0: "-2" gives 0, "+1.5" gives 1.5.
      session->setTimeMultiplyer(std::max(x, 0.f));
      return true;
    }
    case C_TimeRealtime:
      if (session == nullptr) return false;
      session->setTimeMultiplyer(1);
      return true;
    case C_ZTrigger:
    case C_ZUntrigger:
    case C_ZToggleTimeDemo: {
      if (world == nullptr) return false;
      // The time demo is an ordinary trigger with a fixed target name, so the three commands share
      // this path. True means the event was sent, not that something in the world answers to the
      // name.
      const auto type    = v.cmd.type == C_ZUntrigger ? TriggerEvent::T_Untrigger : TriggerEvent::T_Trigger;
      std::string target = v.cmd.type == C_ZToggleTimeDemo ? std::string("TIMEDEMO") : std::string(args[0]);
      world->triggerEvent(TriggerEvent(std::move(target), "", world->tickCount(), type));
      return true;
    }
    case C_CheatFull:
      // Without a player this still counts as success, unlike kill, which fails when there is no
      // target.
      if (player != nullptr)
        player->changeAttribute(ATR_HITPOINTS, player->attribute(ATR_HITPOINTSMAX), false);
      return true;
    case C_CheatGod: {
      app->setGodMode(!app->isGodMode());
      // The state is read again after the switch, so the message names the new one.
      app->onPrintScreen(app->isGodMode() ? "Godmode on" : "Godmode off", 2, 4, 1, Resources::font(1.0));
      return true;
    }
    case C_Kill: {
      Npc* target = player != nullptr ? player->target() : nullptr;
      if (target == nullptr) return false;
      target->changeAttribute(ATR_HITPOINTS, -target->attribute(ATR_HITPOINTSMAX), false);
      return true;
    }
    case C_AiGoTo: {
      if (world == nullptr || player == nullptr) return false;
      // Runs before the point is looked up, so it has taken effect even when the name turns out to
      // be unknown. The waypoint teleport below does the lookup first.
      if (!player->setInteraction(nullptr, false)) return false;
      const WayPoint* wp = world->findPoint(args[0], true);
      if (wp == nullptr) return false;
      // Only queues the move: the command succeeds before the player has got anywhere.
      player->aiPush(AiQueue::aiGoToPoint(*wp));
      return true;
    }
    case C_GoToWayPoint: {
      if (world == nullptr || player == nullptr) return false;
      const WayPoint* wp = world->findPoint(args[0], true);
      if (wp == nullptr || !teleport(*player, wp->position())) return false;
      if (camera != nullptr) camera->reset(player);
      return true;
    }
    case C_GoToPos: {
      if (player == nullptr) return false;
      int32_t x = 0, y = 0, z = 0;
      // All three are read before the player moves, so one bad coordinate changes nothing.
      // Fractions are dropped: "100.7 0 -20" goes to 100, 0, -20.
      if (!readInt(args[0], x) || !readInt(args[1], y) || !readInt(args[2], z)) return false;
      if (!teleport(*player, Vantor::Vec3(float(x), float(y), float(z)))) return false;
      if (camera != nullptr) camera->reset(player);
      return true;
    }
    case C_GoToVob: {
      if (world == nullptr || player == nullptr || camera == nullptr) return false;
      // The typed number counts from 1 and n from 0: "3" gives 2, and so does "3rd", as only the
      // leading digits are used. Without a number n stays 0, the first object. Zero must be
      // refused before the subtraction, which would wrap to the largest size_t.
      size_t n = 0;
      if (!args[1].empty()) {
        const std::string_view num = args[1];
        size_t digits              = 0;
        while (digits < num.size() && num[digits] >= '0' && num[digits] <= '9') ++digits;
        size_t count = 0;
        const auto r = std::from_chars(num.data(), num.data() + digits, count);
        if (digits == 0 || r.ec != std::errc()) return false;
        // "0" asks for the object before the first: none.
        if (count == 0) return false;
        n = count - 1;
      }
      return goToVob(*world, *player, *camera, args[0], n);
    }
    case C_GoToCamera: {
      if (camera == nullptr || player == nullptr) return false;
      // Sets the position directly instead of through teleport(), so no interaction can refuse the
      // move.
      player->setPosition(camera->destTarget());
      player->updateTransform();
      camera->reset();
      return true;
    }
    case C_CamAutoswitch:
    case C_CamMode:
      return true;
    case C_ToggleCamDebug:
      if (camera != nullptr) camera->toggleDebug();
      return true;
    case C_ToggleCamera:
      if (camera != nullptr) camera->setToggleEnable(!camera->isToggleEnabled());
      return true;
    case C_ToggleInertia:
      if (camera != nullptr) camera->setInertiaTargetEnable(!camera->isInertiaTargetEnabled());
      return true;
    case C_Insert:
      // The new object is placed where the player stands.
      return world != nullptr && player != nullptr &&
             addItemOrNpcBySymbolName(world, args[0], player->position());
    case C_ToggleGI:
      app->toggleGi();
      return true;
    case C_ToggleVsm:
      app->toggleVsm();
      return true;
    case C_ToggleRtsm:
      app->toggleRtsm();
      return true;
    // A command type added to the table needs a case above, or its line is recognised but fails
    // here.
    default:
      return false;
  }
}

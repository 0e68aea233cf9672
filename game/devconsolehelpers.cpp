/*
 * Implements the console commands that work on script symbols and on the time of day. Each method
 * looks its symbol up by name, checks type and value, and only then changes the script or the
 * world. setVariable() ends in printVariable(), so a successful change is echoed through the print
 * signal. Failures come back as false, with script errors caught here.
 */
#include "devconsole.h"

#include "camera.h"
#include "game/gamescript.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <skarda/errors.h>
#include <skarda/vm.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using Type = skarda::DaedalusDataType;

// A number or pointer through a fixed format; a symbol's own text never reaches the format.
template <typename T>
std::string formatted(const char* fmt, T value) {
  char buf[512];
  // snprintf returns the length the full text would need, which can exceed the buffer, so it is
  // capped at the 511 characters that fit. The value's type must suit the format, which is why
  // callers cast to double, int or const void*.
  const int n = std::snprintf(buf, sizeof(buf), fmt, value);
  if (n < 0) return {};
  return std::string(buf, size_t(std::min(n, int(sizeof(buf) - 1))));
}

}  // namespace

bool DevConsole::printVariable(World* world, std::string_view name) {
  GameScript* script = world != nullptr ? world->script() : nullptr;
  if (script == nullptr) return false;
  skarda::DaedalusSymbol* sym = script->findSymbol(name);
  if (sym == nullptr) return false;
  std::string text;
  // A member of a class has no value outside an instance: its read throws, and the line fails.
  try {
    const std::string head = sym->name() + " = ";
    switch (sym->type()) {
      case Type::FLOAT:
        text = head + formatted("%f", double(sym->get_float()));
        break;
      case Type::INT:
        text = head + formatted("%d", int(sym->get_int()));
        break;
      case Type::STRING:
        text = head + sym->get_string();
        break;
      case Type::INSTANCE:
        text = head + formatted("%p", static_cast<const void*>(sym->get_instance().get()));
        break;
      // Other types leave the text empty; an empty line is printed and the command still succeeds.
      default:
        break;
    }
  } catch (const skarda::Error&) {
    return false;
  }
  print(text);
  return true;
}

bool DevConsole::setVariable(World* world, std::string_view name, std::string_view value) {
  GameScript* script = world != nullptr ? world->script() : nullptr;
  if (script == nullptr) return false;
  skarda::DaedalusSymbol* sym = script->findSymbol(name);
  if (sym == nullptr) return false;
  try {
    switch (sym->type()) {
      case Type::FLOAT: {
        float v = 0;
        // A missing value, as in "set var speed", sets a float to 0 and a string to empty, while
        // an int is rejected because from_chars finds no digits.
        if (!value.empty()) {
          std::string_view s = value;
          if (s.front() == '+') s.remove_prefix(1);
          const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
          if (r.ec != std::errc() || !std::isfinite(v)) return false;
        }
        sym->set_float(v);
        break;
      }
      case Type::INT: {
        int32_t v    = 0;
        // Reads the leading integer, so "5.9" stores 5; unlike the float case, a leading '+' is
        // refused.
        const auto r = std::from_chars(value.data(), value.data() + value.size(), v);
        if (r.ec != std::errc()) return false;
        sym->set_int(v);
        break;
      }
      case Type::STRING:
        sym->set_string(value);
        break;
      case Type::INSTANCE:
        // Leaves the symbol as it is, but goes on to print its current value and reports success.
        print("unable to override instance variable");
        break;
      default:
        return false;
    }
  } catch (const skarda::Error&) {
    return false;
  }
  // Reads the value back from the symbol, so the console shows what the script now holds.
  return printVariable(world, sym->name());
}

bool DevConsole::setTime(World& world, std::string_view hh, std::string_view mm) {
  int32_t hours = 0;
  if (std::from_chars(hh.data(), hh.data() + hh.size(), hours).ec != std::errc()) return false;
  int32_t minutes = 0;
  // Minutes are optional: "set time 8" means 8:00, and so does "set time 8 xx". Unreadable hours
  // fail the command.
  if (std::from_chars(mm.data(), mm.data() + mm.size(), minutes).ec != std::errc()) minutes = 0;
  // Negative values count as above the limit.
  if (uint32_t(hours) > 23 || uint32_t(minutes) > 59) return false;
  world.setDayTime(hours, minutes);
  return true;
}

bool DevConsole::goToVob(World& world, Npc& player, Camera& camera, std::string_view name, size_t n) {
  GameScript* script = world.script();
  if (script == nullptr) return false;
  const size_t index = script->findSymbolIndex(name);
  if (index == size_t(-1)) return false;
  Vantor::Vec3 at;
  // Characters are tried before items, and n starts afresh for the items: it is not reduced by the
  // characters already counted.
  if (const Npc* npc = world.findNpcByInstance(index, n))
    at = npc->position();
  else if (const Item* it = world.objects().findItemByInstance(index, n))
    at = it->position();
  else
    return false;
  // The camera is reset only once the player has really moved.
  if (!teleport(player, at)) return false;
  camera.reset();
  return true;
}

bool DevConsole::addItemOrNpcBySymbolName(World* world, std::string_view name, const Vantor::Vec3& at) {
  GameScript* script = world != nullptr ? world->script() : nullptr;
  if (script == nullptr) return false;
  const size_t index                = script->findSymbolIndex(name);
  const skarda::DaedalusSymbol* sym = script->findSymbol(index);
  // The parent field marks "none" with 32 bits, unlike the size_t(-1) of a failed index lookup.
  constexpr uint32_t noParent       = uint32_t(-1);
  if (sym == nullptr || sym->parent() == noParent || sym->type() != Type::INSTANCE || sym->address() == 0)
    return false;
  // A damaged script may chain its parents in a circle: no chain is longer than the symbol table.
  const skarda::DaedalusSymbol* cls = sym;
  // Climbs to the topmost ancestor, so an instance built on a prototype is still recognised:
  // instance, prototype, C_NPC takes two rounds and ends with cls at C_NPC.
  for (size_t steps = 0; cls->parent() != noParent; ++steps) {
    const skarda::DaedalusSymbol* up = script->findSymbol(size_t(cls->parent()));
    if (up == nullptr || steps > script->symbolsCount()) return false;
    cls = up;
  }
  // The root class decides what is created, but the index passed on is that of the instance
  // itself. Any other root is refused.
  if (cls->name() == "C_NPC") return world->addNpc(index, at) != nullptr;
  if (cls->name() == "C_ITEM") return world->addItem(index, at) != nullptr;
  return false;
}

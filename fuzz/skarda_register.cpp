// Loads arbitrary bytes as a compiled script and binds the instance classes to their records:
// all at once, then each class alone, then reads and writes every bound member through a record
// of its class. Script errors are expected; a crash, a sanitizer report or an exception of
// another kind is a finding.
#include <skarda/addon/script_classes.h>
#include <skarda/script.h>

#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace {
using namespace skarda;

template <typename R>
struct Bound : R {
  Bound() { this->_m_type = &typeid(R); }
};

template <typename F>
void refused_or_done(F&& f) {
  try {
    f();
  } catch (const DaedalusScriptError&) {
  }
}

template <typename R>
void exercise(DaedalusScript& script) {
  refused_or_done([&] { R::register_(script); });

  Bound<R> record;
  for (std::uint32_t i = 0; i < script.symbols().size(); ++i) {
    DaedalusSymbol& sym = *script.find_symbol_by_index(i);
    if (!sym.is_member() || sym.registered_type() == nullptr || *sym.registered_type() != typeid(R)) continue;
    // Every element goes through the access of its own type; the refused kinds and the index past
    // the end are tried once a member. A throw costs far more than an access, and one refusal of
    // each kind reaches every refusal path there is.
    const auto type = sym.type();
    for (std::uint32_t e = 0; e < sym.count(); ++e) {
      const auto index = static_cast<std::uint16_t>(e);
      if (type == DaedalusDataType::INT)
        refused_or_done([&] { sym.set_int(sym.get_int(index, &record) + 1, index, &record); });
      else if (type == DaedalusDataType::FLOAT)
        refused_or_done([&] { sym.set_float(sym.get_float(index, &record) + 1, index, &record); });
      else if (type == DaedalusDataType::STRING)
        refused_or_done([&] { sym.set_string(sym.get_string(index, &record) + "x", index, &record); });
    }
    const auto past = static_cast<std::uint16_t>(sym.count());
    refused_or_done([&] { sym.set_int(sym.get_int(0, &record) + 1, 0, &record); });
    refused_or_done([&] { sym.set_float(sym.get_float(0, &record) + 1, 0, &record); });
    refused_or_done([&] { sym.set_string(sym.get_string(0, &record) + "x", 0, &record); });
    refused_or_done([&] { sym.set_int(sym.get_int(past, &record) + 1, past, &record); });
  }
}

template <typename... R>
void exercise_all(DaedalusScript& script) {
  (exercise<R>(script), ...);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DaedalusScript script;
  auto r = Read::from(reinterpret_cast<const std::byte*>(data), size);
  try {
    script.load(r.get());
  } catch (const ParserError&) {
    return 0;
  }
  refused_or_done([&] { register_all_script_classes(script); });
  exercise_all<INpc, IItem, IInfo, IMission, IItemReact, IFocus, ISpell, IFightAi, IGuildValues, IEffectBase,
               IParticleEffect, IParticleEffectEmitKey, ISoundEffect, ISoundSystem, IMusicSystem, IMusicTheme,
               IMusicJingle, ICamera, IMenu, IMenuItem, ISvm>(script);
  return 0;
}

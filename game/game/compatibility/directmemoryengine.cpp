// Engine methods that LeGo calls through machine code (parser, views, fonts, characters, world),
// the configuration options it reads, and the per-frame view pass.
#include "directmemory.h"

#include "unaligned.h"

#include <Vantor/utility/log.h>
#include <skarda/vm.h>

#include <cstring>
#include <unordered_set>

using Compatibility::zCView;
using skarda::DaedalusDataType;
using skarda::DaedalusInstance;
using skarda::DaedalusSymbol;

namespace {

// The bytes of a plain block that lie wholly inside it, without a log line: the per-frame pass
// reads what scripts left there and must not flood the log when it is garbage.
uint8_t* peek(Mem32& mem, ptr32_t at, uint64_t size) {
  // Finds the block that holds the first byte; the checks below decide whether the whole range can
  // be read directly.
  const Mem32::Region* r = mem.translate(at);
  // Callback blocks are refused, since their contents come from handlers that a direct read would
  // bypass.
  if (r == nullptr || r->status == Mem32::S_Callback || r->real == nullptr) return nullptr;
  // The sums are 64-bit, so a range near the top cannot wrap and pass. With a block at 0x1000 of
  // 0x10 bytes, 8 bytes at 0x1008 fit exactly and 9 do not.
  if (uint64_t(at) + size > uint64_t(r->address) + r->size) return nullptr;
  return static_cast<uint8_t*>(r->real) + (at - r->address);
}

// Copies the value out instead of returning a pointer, because scripts may place a structure at
// any alignment. On failure out keeps its old contents.
template <class T>
bool peek(Mem32& mem, ptr32_t at, T& out) {
  const uint8_t* p = peek(mem, at, sizeof(T));
  if (p == nullptr) return false;
  out = Unaligned::load<T>(p);
  return true;
}

}  // namespace

void DirectMemory::setupzCParserFunctions() {
  // The first parameter of a thiscall handler is the object pointer, unused here. An unknown name
  // gives -1, which the index checks in the other handlers reject as negative.
  cpu->register_thiscall<int, std::string>(0x793470, [this](uint32_t, std::string name) {
    const DaedalusSymbol* s = vm.find_symbol_by_name(name);
    return s != nullptr ? int(s->index()) : -1;
  });
  // Runs an instance's script initialiser on memory the caller already owns: nothing is allocated
  // for the object, the members are written straight to address. Returns that address, or 0 when
  // the symbol is refused.
  cpu->register_thiscall<int, int, uint32_t>(0x792FA0, [this](uint32_t, int index, uint32_t address) {
    DaedalusSymbol* sym = index < 0 ? nullptr : vm.find_symbol_by_index(uint32_t(index));
    // A symbol without code in the script (a variable, an external) has no initialiser to run.
    if (sym == nullptr || sym->address() >= vm.size() || sym->is_external() ||
        (sym->type() == DaedalusDataType::INSTANCE && vm.find_symbol_by_index(sym->parent()) == nullptr)) {
      Vantor::Log::e("LeGo::createInstance invalid symbold id (", index, ")");
      return 0;
    }
    auto inst            = std::make_shared<memory_instance>(*this, address);
    // May be null when the script has no such symbol, hence the tests before each use.
    DaedalusSymbol* self = vm.global_self();
    // SELF and the current instance come back on every way out, a failing initialiser included.
    struct Restore {
      skarda::DaedalusVm& vm;
      DaedalusSymbol* self;
      // Shared pointers, so the earlier instances stay alive while the initialiser runs with
      // others in their place.
      std::shared_ptr<DaedalusInstance> self0;
      std::shared_ptr<DaedalusInstance> gi0;
      ~Restore() {
        vm.unsafe_set_gi(gi0);
        if (self != nullptr) self->set_instance(self0);
      }
    } restore{vm, self, self != nullptr ? self->get_instance() : nullptr, vm.unsafe_get_gi()};
    // Must follow the construction of restore, which has to capture the old values and not this
    // new instance.
    if (self != nullptr) self->set_instance(inst);
    vm.unsafe_set_gi(inst);
    // The initialiser's assignments go through memory_instance and so reach the block at address.
    // If it throws, the line below is skipped and the symbol keeps its former instance.
    vm.unsafe_call(sym);
    if (sym->type() == DaedalusDataType::INSTANCE) sym->set_instance(inst);
    return int(address);
  });
}

void DirectMemory::setupInitFileFunctions() {
  vm.override_function("MEM_GetMorrOpt", [this](std::string_view section, std::string_view option) {
    // Answered from the game's own settings, so the result follows the running configuration.
    return gameScript->setting(section, option);
  });
  vm.override_function("MEM_GetModOpt", [](std::string_view section, std::string_view option) {
    Vantor::Log::e("TODO: mem_getmodopt(", section, ", ", option, ")");
    return std::string();
  });
  vm.override_function("MEM_MorrOptSectionExists", [](std::string_view section) {
    Vantor::Log::e("TODO: mem_morroptaectionexists(", section, ")");
    return false;
  });
  vm.override_function("MEM_MorrOptExists", [](std::string_view section, std::string_view option) {
    // Answered without a lookup and before the log line. The comparison is case-sensitive, so
    // "Internal" would not match.
    if (section == "INTERNAL" && option == "UnionActivated") return true;
    Vantor::Log::e("TODO: mem_morroptexists(", section, ", ", option, ")");
    return false;
  });
  vm.override_function("MEM_ModOptSectionExists", [](std::string_view section) {
    Vantor::Log::e("TODO: mem_modoptsectionexists(", section, ")");
    return false;
  });
  vm.override_function("MEM_ModOptExists", [](std::string_view section, std::string_view option) {
    Vantor::Log::e("TODO: mem_modoptexists(", section, ", ", option, ")");
    return false;
  });
  vm.override_function("MEM_SetMorrOpt",
                       [](std::string_view section, std::string_view option, std::string_view value) {
                         Vantor::Log::e("TODO: mem_setmorropt(", section, ", ", option, ", ", value, ")");
                       });
}

void DirectMemory::setupUiFunctions() {
  // Shared by the view handlers, which each keep a copy because they outlive this function. It
  // asks for a whole zCView, so the stores by offset stay inside the range that was resolved, and
  // it logs the caller's message on failure.
  auto view = [this](uint32_t object, const char* unresolved) -> void* {
    void* v = mem32->derefv(object, sizeof(zCView));
    if (v == nullptr) Vantor::Log::e(unresolved);
    return v;
  };
  using Unaligned::store;
  cpu->register_thiscall<void, int, int, int, int, int>(
      0x7A5700, [view](uint32_t object, int x1, int y1, int x2, int y2, int) {
        void* v = view(object, "LeGo: zCView__zCView - unable to resolve address");
        if (v == nullptr) return;
        store(v, offsetof(zCView, VPOSX), int32_t(x1));
        store(v, offsetof(zCView, VPOSY), int32_t(y1));
        // The view stores a size while the call passes two corners: x1 = 100 and x2 = 740 give
        // 640. Unsigned subtraction makes extreme script values wrap, where signed overflow would
        // be undefined.
        store(v, offsetof(zCView, VSIZEX), int32_t(uint32_t(x2) - uint32_t(x1)));
        store(v, offsetof(zCView, VSIZEY), int32_t(uint32_t(y2) - uint32_t(y1)));
      });
  cpu->register_thiscall<void>(0x7A6C00, [view](uint32_t object) {
    if (view(object, "LeGo: zCView__Open - unable to resolve address") != nullptr)
      Vantor::Log::e("LeGo: zCView__Open");
  });
  cpu->register_thiscall<void>(0x7A6E30, [view](uint32_t object) {
    static_cast<void>(view(object, "LeGo: zCView__Close - unable to resolve address"));
  });
  cpu->register_thiscall<void>(0x7A6790, [view](uint32_t object) {
    static_cast<void>(view(object, "LeGo: zCView__Top - unable to resolve address"));
  });
  cpu->register_thiscall<void, int, int>(0x7A77A0, [view](uint32_t object, int w, int h) {
    if (void* v = view(object, "LeGo: zCView__SetSize - unable to resolve address")) {
      // Only the size fields change; the position set earlier stays.
      store(v, offsetof(zCView, VSIZEX), int32_t(w));
      store(v, offsetof(zCView, VSIZEY), int32_t(h));
    }
  });
  cpu->register_thiscall<void, int, int>(0x7A76E0, [view](uint32_t object, int x, int y) {
    if (void* v = view(object, "LeGo: zCView__Move - unable to resolve address")) {
      store(v, offsetof(zCView, VPOSX), int32_t(x));
      store(v, offsetof(zCView, VPOSY), int32_t(y));
    }
  });
  cpu->register_thiscall<void, std::string>(0x7A6130, [view](uint32_t object, std::string texture) {
    if (view(object, "LeGo: zCView__InsertBack - unable to resolve address") != nullptr)
      Vantor::Log::e("LeGo: zCView__InsertBack: ", texture);
  });
  // A stdcall has no object pointer, so unlike in the handlers above the first parameter is
  // already a real argument.
  cpu->register_stdcall<int, std::string, int>(0x5F36A0, [](std::string name, int) {
    Vantor::Log::e("LeGo: zCTexture__Load: ", name);
    return 0;
  });
}

void DirectMemory::setupFontFunctions() {
  cpu->register_thiscall<int, std::string>(0x7882D0, [](uint32_t, std::string) {
    Vantor::Log::e("LeGo: zCFontMan__Load");
    return 1234;
  });
  // The index comes back unchanged, so the 1234 that the loader above hands out is also what a
  // script gets here.
  cpu->register_thiscall<int, int>(0x7884B0, [](uint32_t, int index) {
    Vantor::Log::e("LeGo: zCFontMan__GetFont");
    return index;
  });
}

void DirectMemory::setupNpcFunctions() {
  cpu->register_thiscall<int, std::string>(0x731F90, [](uint32_t, std::string slot) {
    Vantor::Log::e("LeGo: OCNPC__GETSLOTITEM(", slot, ")");
    return 0;
  });
  cpu->register_thiscall<void, uint32_t>(
      0x73A030, [](uint32_t, uint32_t item) { Vantor::Log::e("LeGo: OCNPC__EQUIPWEAPON(", item, ")"); });
}

void DirectMemory::setupWorldFunctions() {
  cpu->register_thiscall<void, std::string>(0x780610, [](uint32_t, std::string name) {
    Vantor::Log::e("LeGo: OCWORLD__SEARCHVOBBYNAME_Q2(", name, ")");
  });
  // The unused last argument is still declared, so that the handler matches the argument list the
  // call is registered with.
  cpu->register_thiscall<void, std::string, uint32_t>(0x7806C0, [](uint32_t, std::string name, uint32_t) {
    Vantor::Log::e("LeGo: OCWORLD__SEARCHVOBLISTBYNAME_Q2(", name, ")");
  });
}

// Both parts read through peek, so a pointer a script has spoiled ends the work quietly instead of
// logging in every frame.
void DirectMemory::tickUi() {
  // A viewport that cannot be reached skips only these two stores; the text lines are still
  // walked.
  if (uint8_t* viewport = peek(*mem32, memGame._ZCSESSION_VIEWPORT, sizeof(zCView))) {
    Unaligned::store(viewport, offsetof(zCView, PSIZEX), 800.f);
    Unaligned::store(viewport, offsetof(zCView, PSIZEY), 600.f);
  }

  // The text lines of the first screen view are read, not shown. Scripts build the list, so a
  // node may link back to one already seen: the walk ends there, or after maxTextLines nodes.
  zCView screen{};
  // This is a copy of the view, so the walk uses the list head as it was at this moment.
  if (!peek(*mem32, memGame.ARRAY_VIEW[0], screen)) return;
  std::unordered_set<ptr32_t> seen;
  ptr32_t node = screen.TEXTLINES_NEXT;
  std::string text;
  while (node != 0) {
    // The insertion comes first and counts the current node. With a limit of 3, three nodes are
    // read and the fourth makes the size 4 and stops. In a list A, B, A the second A fails to
    // insert.
    if (!seen.insert(node).second || seen.size() > maxTextLines) {
      Vantor::Log::d("tickUi: text-line list loops or is too long; walk stopped at ",
                     reinterpret_cast<const void*>(uintptr_t(node)));
      return;
    }
    Compatibility::zCList item{};
    Compatibility::zCViewText line{};
    // A list node holds only addresses: data leads to the text record and next to the following
    // node. If either structure is unreadable, the walk ends.
    if (!peek(*mem32, node, item) || !peek(*mem32, item.data, line)) return;
    // Tested while still signed, since a negative length would become a huge size in the casts
    // below.
    if (line.text.len > 0) {
      // The range is checked for exactly len bytes; no terminator is expected.
      const uint8_t* chars = peek(*mem32, line.text.ptr, uint32_t(line.text.len));
      if (chars == nullptr) return;
      text.assign(reinterpret_cast<const char*>(chars), size_t(line.text.len));
    }
    node = item.next;
  }
}

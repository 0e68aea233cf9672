// The engine image: fixed blocks at the original engine's addresses and the mirrors of the
// script parser, its variables and its symbol table.
#include "directmemory.h"

#include "unaligned.h"

#include <Vantor/utility/log.h>
#include <skarda/vm.h>

#include <bit>
#include <cstring>

using Compatibility::zString;
using skarda::DaedalusDataType;
using skarda::DaedalusSymbol;

namespace {

// Filler for pointer fields with nothing behind them. It is non-zero and differs from the two
// markers _takeref returns, so its source can be told from the value.
constexpr ptr32_t kBadPtr = 0xBAD40000;

// Gives 1 for 0, 8 for 5 and 8 for 8. The loop stops at 0x80000000, because one more shift would
// make p zero and the loop endless; a larger n therefore gets 0x80000000.
uint32_t powerOfTwoAtLeast(uint32_t n) {
  uint32_t p = 1;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p;
}

}  // namespace

void DirectMemory::setupEngineText() {
  // Engine code bytes that the packages patch; nothing ever runs them.
  struct Block {
    ptr32_t address;
    uint32_t size;
    const char* label;
  };
  // The ranges must not overlap, as each is claimed at its fixed address. The 8 bytes at 0x70AF44
  // end exactly where the block at 0x70AF4C begins, so that entry cannot grow.
  static constexpr Block blocks[] = {
      {0x745FA6, 18, "OCNPC__ENABLE_EQUIPBESTWEAPONS"},
      {0x734F4D, 48, "OCNPC__GETNEXTENEMY"},
      {0x7096E9, 5, ".text"},
      {0x70970C, 5, ".text"},
      {0x70AF4C, 8, ".text"},
      {0x70B6BC, 8, ".text"},
      {0x70AF44, 8, ".text"},
      {0x70B6B5, 5, ".text"},
      {0x70B9BD, 5, ".text"},
      {0x70F25D, 4, ".text"},
      {0x70F251, 8, ".text"},
      {0x69D415, 8, ".text"},
      {0x722C00, 4, ".text"},
      {0x722D40, 4, ".text"},
  };
  for (const Block& b : blocks)
    if (mem32->alloc(b.address, b.size, b.label) == 0) throw std::bad_alloc();
}

// The order matters: handlers are set before the blocks they serve, and the script mirrors are
// placed before anything hands out their addresses. A fixed block that cannot be claimed aborts
// the setup with std::bad_alloc.
void DirectMemory::setupEngineMemory() {
  // Acquire fills the structure from the machine for a script's read; release carries a script's
  // write back to the machine.
  mem32->setCallbackR<Compatibility::zCParser>(
      Mem32::zCParser, [this](Compatibility::zCParser& p, uint32_t) { memoryCallback(p, Order::acquire); });
  mem32->setCallbackW<Compatibility::zCParser>(
      Mem32::zCParser, [this](Compatibility::zCParser& p, uint32_t) { memoryCallback(p, Order::release); });
  mem32->setCallbackR<ScriptVar>(Mem32::zCParser_variables,
                                 [this](ScriptVar& v, uint32_t i) { memoryCallback(v, i, Order::acquire); });
  mem32->setCallbackW<ScriptVar>(Mem32::zCParser_variables,
                                 [this](ScriptVar& v, uint32_t i) { memoryCallback(v, i, Order::release); });
  mem32->setCallbackR<Compatibility::zCPar_Symbol>(
      Mem32::zCPar_Symbol,
      [this](Compatibility::zCPar_Symbol& s, uint32_t i) { memoryCallback(s, i, Order::acquire); });
  mem32->setCallbackW<Compatibility::zCPar_Symbol>(
      Mem32::zCPar_Symbol, [this](Compatibility::zCPar_Symbol&, uint32_t i) {
        // The symbol table is read-only to scripts: nothing goes back.
        if (const DaedalusSymbol* s = i < symbolCount() ? vm.find_symbol_by_index(i) : nullptr)
          Vantor::Log::e("ikarus: write to symbol ", s->name(), " table is not implemented");
        else
          Vantor::Log::e("ikarus: symbol table is corrupted");
      });

  // Pinned blocks are backed by members of this object, so scripts read and write the members
  // themselves. They must stay in place as long as the address space is in use.
  mem32->pin(&versionHint, 0x401000, 4, "MEMINT_ReportVersionCheck");
  // The variable is pinned here but gets its value further down; scripts see the later assignment
  // because they read the member itself.
  mem32->pin(&oGame_Pointer, 0xAB0884, 4, "oGame*");
  mem32->pin(&gameman_Ptr, 0x8C2958, 4, "GameMan*");
  mem32->pin(&zTimer, 0x99B3D4, sizeof(zTimer), "zTimer");
  mem32->pin(&zFactory_Ptr, 0x8D8DF0, 4, "zFactory*");
  mem32->pin(&fontMan_Ptr, 0xAB39D4, 4, "zCFontMan*");
  // No host memory is passed: this block is served by the parser callbacks set above.
  mem32->pin(0xAB40C0, sizeof(Compatibility::zCParser), Mem32::zCParser);
  mem32->pin(&focusList, 0xAB06F8, sizeof(focusList), "OCNPCFOCUS__FOCUSLIST_Q2");
  mem32->pin(menuName, 0x890860, 16, "MENU_NAME");
  // Copies nine characters without a terminator; the rest of the 16 bytes keeps what the member
  // already held.
  std::memcpy(menuName, "MENU_MAIN", 9);

  if (mem32->alloc(0x8CDCD0, 60, nullptr) == 0 || mem32->alloc(0x832A34, 4, "LODENABLED") == 0 ||
      mem32->alloc(0x8A8AC0, 4, "AMBIENTVOBSENABLED") == 0 ||
      mem32->alloc(0xAB0888, 4, "GAME_HOLDTIME_ADDRESS") == 0)
    throw std::bad_alloc();
  focusList[5] = kBadPtr;
  mem32->pin(&spawnRange, 0x8BACD0, 4, "spawnRange");

  const uint64_t n = symbolCount();
  // Mirrors of more symbols than the space holds cannot exist; such a script gets none.
  if (n * sizeof(Compatibility::zCPar_Symbol) >= 0x40000000) throw std::bad_alloc();
  // One slot per symbol in the machine's index order. symbolOfSlot, instanceAddress and _takeref
  // all compute with this layout.
  scriptVariables =
      mem32->alloc(uint32_t(n * sizeof(ScriptVar)), Mem32::zCParser_variables, "ScriptVariables");
  scriptSymbols =
      mem32->alloc(uint32_t(n * sizeof(Compatibility::zCPar_Symbol)), Mem32::zCPar_Symbol, "ScriptSymbols");

  // No address is given, so the address space picks one, and scripts find it through the pinned
  // oGame pointer.
  oGame_Pointer = mem32->pin(&memGame, sizeof(memGame), "oGame");

  const ptr32_t world      = mem32->alloc(sizeof(Compatibility::oWorld), "oWorld");
  memGame.WLDTIMER         = kBadPtr;
  memGame.TIMESTEP         = 1;
  memGame._ZCSESSION_WORLD = world;
  // The world is a block inside the address space and not a member of this object, so its fields
  // are set by address and offset.
  mem32->writeInt(world + offsetof(Compatibility::oWorld, WAYNET), int32_t(kBadPtr));
  mem32->writeInt(world + offsetof(Compatibility::oWorld, VOBLIST_NPCS), 0);

  // One byte is enough to give scripts a distinct, non-null pointer.
  gameman_Ptr = mem32->alloc(1, "GameMan");
  // Tells the script how many symbols the mirrors cover. The variable is optional, and the checks
  // keep set_int away from a symbol of another type, a member or one without elements.
  if (DaedalusSymbol* len = vm.find_symbol_by_name("CurrSymbolTableLength");
      len != nullptr && len->type() == DaedalusDataType::INT && !len->is_member() && len->count() > 0)
    len->set_int(int32_t(n));
  fontMan_Ptr = mem32->alloc(1, "zCFontMan");

  memGame.HPBAR               = mem32->alloc(sizeof(Compatibility::oCViewStatusBar), "HPBAR");
  memGame.MANABAR             = mem32->alloc(sizeof(Compatibility::oCViewStatusBar), "MANABAR");
  memGame.FOCUSBAR            = mem32->alloc(sizeof(Compatibility::oCViewStatusBar), "FOCUSBAR");
  memGame._ZCSESSION_VIEWPORT = mem32->alloc(sizeof(Compatibility::zCView), "VIEWPORT");
  memGame.ARRAY_VIEW[0]       = mem32->alloc(sizeof(Compatibility::zCView), "ARRAY_VIEW");
  memGame.SWIMBAR             = 0;
  // Each bar in this list gets a pair of views of its own, linked by address, so a script can
  // follow RANGE_BAR and VALUE_BAR from it.
  for (ptr32_t bar : {memGame.HPBAR, memGame.FOCUSBAR}) {
    const ptr32_t range = mem32->alloc(sizeof(Compatibility::zCView), "RANGE_BAR");
    const ptr32_t value = mem32->alloc(sizeof(Compatibility::zCView), "VALUE_BAR");
    mem32->writeInt(bar + offsetof(Compatibility::oCViewStatusBar, RANGE_BAR), int32_t(range));
    mem32->writeInt(bar + offsetof(Compatibility::oCViewStatusBar, VALUE_BAR), int32_t(value));
  }
}

// Shows the machine's position as the parser's stack pointer and turns a script's write to it into
// a jump. That is how script code that computes its own jumps keeps working.
void DirectMemory::memoryCallback(Compatibility::zCParser& p, Order order) {
  const uint32_t pc = vm.pc();
  const uint32_t s  = vm.instruction_at(pc).size;
  if (order == Order::acquire) {
    // The pointer table is built on the first read and kept, since ptr is non-zero afterwards. If
    // the allocation fails, ptr stays 0 and the next read tries again.
    if (p.symtab_table.ptr == 0) {
      const uint32_t n          = uint32_t(symbolCount());
      p.symtab_table.numInArray = int32_t(n);
      // Capacity is rounded up: 5000 symbols give 8192 entries, or 32768 bytes, of which the first
      // 5000 are filled.
      p.symtab_table.numAlloc   = int32_t(powerOfTwoAtLeast(n));
      // Reallocating from address 0 asks for a new block.
      const ptr32_t table       = mem32->realloc(0, uint32_t(p.symtab_table.numAlloc) * 4u);
      p.symtab_table.ptr        = table;
      // Entry i holds the address of record i in the symbol mirror, so entry 2 is scriptSymbols +
      // 120.
      if (void* entry = mem32->derefv(table, n * 4u))
        for (uint32_t i = 0; i < n; ++i) Unaligned::store(entry, 4u * i, uint32_t(scriptSymbols + 60u * i));
    }
    // With the base at zero, the stack pointer alone is the code position.
    p.stack_stack    = 0;
    // Scripts expect the address of the next instruction: at position 100 with a 5-byte
    // instruction they read 105.
    p.stack_stackptr = pc + s;
    return;
  }
  const DaedalusSymbol* source = findSymbolByAddress(pc - s);
  const DaedalusSymbol* target = findSymbolByAddress(p.stack_stackptr);
  // Both addresses must belong to the same known symbol; the null test stops two failed lookups
  // from counting as equal.
  if (source != nullptr && source == target) {
    // Jumps stay inside the running function; the machine refuses addresses past the code.
    if (p.stack_stackptr - s < vm.size()) {
      // The instruction's size is taken off because the machine still steps over it afterwards: a
      // target of 105 and a size of 5 jump to 100. A target below s wraps to a huge number and
      // fails the bound above.
      vm.unsafe_jump(p.stack_stackptr - s);
      return;
    }
  }
  if (source != nullptr && target != nullptr)
    Vantor::Log::e("FIXME: unsafe jump: `\"", source->name(), "\" -> \"", target->name(), "\"");
  else
    Vantor::Log::e("FIXME: unsafe jump!");
}

// Synchronises one variable slot with its symbol. Integers go both ways; strings and floats are
// only shown, so a script's write to them is logged and the symbol keeps its value.
void DirectMemory::memoryCallback(ScriptVar& v, uint32_t index, Order order) {
  if (index >= symbolCount()) {
    Vantor::Log::d("ikarus: symbol table is corrupted");
    return;
  }
  DaedalusSymbol* sym = vm.find_symbol_by_index(index);
  // A member's value belongs to an instance, so the symbol has none of its own to show in a slot.
  if (sym->is_member()) {
    Vantor::Log::e("Ikarus: accessing member symbol (\"", sym->name(), "\")");
    return;
  }
  // A symbol without elements has no value 0 to show.
  const bool hasValue = sym->count() > 0;
  switch (sym->type()) {
    case DaedalusDataType::INT: {
      if (!hasValue) return;
      if (order == Order::acquire) {
        const int32_t value = sym->get_int(0);
        std::memcpy(&v, &value, 4);
      } else {
        int32_t value = 0;
        std::memcpy(&value, &v, 4);
        sym->set_int(value, 0);
      }
      return;
    }
    case DaedalusDataType::STRING:
      if (order == Order::acquire) {
        // The slot's string is reused and resized, so repeated reads do not pile up blocks.
        if (hasValue) memAssignString(v.data, sym->get_string(0));
      } else {
        Vantor::Log::e("Ikarus: unable to write to mapped symbol (\"", sym->name(), "\")");
      }
      return;
    case DaedalusDataType::FLOAT:
      if (order == Order::acquire) {
        if (!hasValue) return;
        const float value   = sym->get_float(0);
        // The slot carries the raw bits, as engine memory would: 1.0 appears as 0x3F800000.
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        std::memcpy(&v, &bits, 4);
        Vantor::Log::d("VAR: ", sym->name(), " -> ", value);
      } else {
        Vantor::Log::e("Ikarus: unable to write to mapped symbol (\"", sym->name(), "\")");
      }
      return;
    default:
      Vantor::Log::e("Ikarus: unable to map symbol (\"", sym->name(), "\") to virtual memory");
      return;
  }
}

// Rebuilds the whole record from the symbol on each call, so content shows the current value.
void DirectMemory::memoryCallback(Compatibility::zCPar_Symbol& s, uint32_t index, Order) {
  if (index >= symbolCount()) {
    Vantor::Log::e("ikarus: symbol table is corrupted");
    return;
  }
  const DaedalusSymbol* sym = vm.find_symbol_by_index(index);
  memAssignString(s.name, sym->name());
  // Records are linked in index order: for index 7 this is scriptSymbols + 480.
  s.next = scriptSymbols + 60u * (index + 1);

  // Guards the value reads below: a member needs an instance, and a symbol without elements has no
  // element 0.
  const bool own = !sym->is_member() && sym->count() > 0;
  switch (sym->type()) {
    case DaedalusDataType::INT:
      s.content = own ? sym->get_int(0) : 0;
      break;
    case DaedalusDataType::FUNCTION:
      // A constant function is represented by its code address, while a function variable shows
      // the number stored in it.
      s.content = sym->is_const() ? int32_t(sym->address()) : (own ? sym->get_int(0) : 0);
      break;
    case DaedalusDataType::FLOAT:
      s.content = own ? std::bit_cast<int32_t>(sym->get_float(0)) : 0;
      break;
    default:
      s.content = 0;
      break;
  }
  // The meaning of offset depends on the symbol: place in the class, class size or return type.
  // The member test comes first, so a member of function type reports its place and not a return
  // type.
  if (sym->is_member())
    s.offset = int32_t(sym->offset_as_member());
  else if (sym->type() == DaedalusDataType::CLASS)
    s.offset = int32_t(sym->class_size());
  else if (sym->type() == DaedalusDataType::FUNCTION)
    s.offset = int32_t(sym->rtype());
  else
    s.offset = 0;
  // The count takes bits 0 to 11, the type starts at bit 12 and the flags take bits 16 to 20. Type
  // 2, count 3 and flags 1 give 0x12003. The masks stop a large count or higher flags from
  // spilling into other bits.
  s.bitfield =
      int32_t((uint32_t(sym->type()) << 12) | (sym->count() & 0xFFFu) | ((sym->flags() & 0x1Fu) << 16));
  s.filenr   = int32_t(sym->file_index());
  s.line     = int32_t(sym->line_start());
  s.line_anz = int32_t(sym->line_count());
  s.pos_beg  = int32_t(sym->char_start());
  s.pos_anz  = int32_t(sym->char_count());
  s.parent   = ptr32_t(scriptSymbols + 60u * sym->parent());
}

// Replaces the text of a string in the address space, changing only the header passed in. Callers
// working on a copy have to store it back themselves.
void DirectMemory::memAssignString(zString& str, std::string_view text) {
  // Texts longer than the address space can hold are cut; a script cannot make one anyway.
  const uint32_t len = uint32_t(std::min<size_t>(text.size(), 0x7FFFFFF0u));
  // One byte more than the length for the terminator, which len does not count: "hi" takes 3 bytes
  // with len 2. A null ptr gets a first block.
  const ptr32_t at   = mem32->realloc(str.ptr, len + 1);
  // On failure the header is left as it was, so it never points to a block that was not obtained.
  if (at == 0) return;
  str.ptr = at;
  str.len = int32_t(len);
  // Resolved only after the reallocation, which may have moved the block.
  if (auto* dst = static_cast<char*>(mem32->derefv(at, len + 1))) {
    std::memcpy(dst, text.data(), len);
    dst[len] = '\0';
  }
}

// Copies by length and needs no terminator. If the characters cannot be resolved, text keeps its
// contents, so callers pass in an empty string.
void DirectMemory::memFromString(std::string& text, const zString& str) {
  if (str.len < 1) {
    text.clear();
    return;
  }
  if (const auto* src = static_cast<const char*>(mem32->deref(str.ptr, uint32_t(str.len))))
    text.assign(src, size_t(str.len));
}

// Keeps a reference to owner, which must outlive every instance a script still holds.
DirectMemory::memory_instance::memory_instance(DirectMemory& owner, ptr32_t address)
    : owner(owner), address(address) {}

DirectMemory::memory_instance::~memory_instance() = default;

// For an instance at 0x1000, a member offset of 0x10, index 2 and a class_size of 4 the result is
// 0x1018.
ptr32_t DirectMemory::memory_instance::memberAddress(const DaedalusSymbol& sym, uint16_t index) const {
  // Wraps at 32 bits: the result is only ever resolved through the address space.
  return ptr32_t(address + sym.offset_as_member() + uint32_t(index) * sym.class_size());
}

void DirectMemory::memory_instance::set_int(const DaedalusSymbol& sym, uint16_t index, int32_t value) {
  // Uses the same call as MEM_WriteInt, so an instance laid over a callback block reaches the same
  // handlers.
  owner.mem32->writeInt(memberAddress(sym, index), value);
}

int32_t DirectMemory::memory_instance::get_int(const DaedalusSymbol& sym, uint16_t index) const {
  return owner.mem32->readInt(memberAddress(sym, index));
}

void DirectMemory::memory_instance::set_float(const DaedalusSymbol& sym, uint16_t index, float value) {
  // Stored as the float's bit pattern, not converted: 1.0 is written as 0x3F800000, and get_float
  // reverses it.
  owner.mem32->writeInt(memberAddress(sym, index), std::bit_cast<int32_t>(value));
}

float DirectMemory::memory_instance::get_float(const DaedalusSymbol& sym, uint16_t index) const {
  return std::bit_cast<float>(owner.mem32->readInt(memberAddress(sym, index)));
}

void DirectMemory::memory_instance::set_string(const DaedalusSymbol& sym, uint16_t index,
                                               std::string_view value) {
  const ptr32_t at = memberAddress(sym, index);
  // Checks that the whole header is writable before any text is allocated; otherwise the
  // assignment is dropped.
  const void* str  = owner.mem32->derefv(at, sizeof(zString));
  if (str == nullptr) return;
  // memAssignString may move blocks; the zString is written back through a fresh lookup.
  zString copy = Unaligned::load<zString>(str);
  owner.memAssignString(copy, value);
  if (void* again = owner.mem32->derefv(at, sizeof(zString))) Unaligned::store(again, 0, copy);
}

const std::string& DirectMemory::memory_instance::get_string(const DaedalusSymbol& sym,
                                                             uint16_t index) const {
  // The result is a reference to this member buffer, so it holds only until the next get_string on
  // the same instance. Clearing it first means an unresolved address yields an empty string and
  // not the previous one.
  text.clear();
  const void* str = owner.mem32->deref(memberAddress(sym, index), sizeof(zString));
  if (str == nullptr) {
    Vantor::Log::d("TODO: memory_instance::get_string ", sym.name());
    return text;
  }
  // The header is copied first, because it may be unaligned in the address space.
  const auto copy = Unaligned::load<zString>(str);
  owner.memFromString(text, copy);
  return text;
}

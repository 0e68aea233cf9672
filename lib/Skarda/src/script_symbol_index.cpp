/*
 * Finds a script symbol's position from its name or code address, using two hash tables that
 * settle collisions by stepping to the next slot and wrapping at the end. A slot keeps a position
 * with a hash or an address but no name, so `add` and `find_name` need the same symbol table
 * passed in. `reset` must size both tables before the first `add`. Nothing is ever removed, so a
 * probe that meets a slot still holding `none` proves the key absent.
 */
#include <skarda/script_symbol.h>
#include <skarda/script_symbol_index.h>

#include <algorithm>
#include <bit>

namespace skarda {
namespace {
constexpr std::uint32_t fnv_basis = 2166136261U;
constexpr std::uint32_t fnv_prime = 16777619U;

char upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::uint32_t hash_name(std::string_view name) {
  std::uint32_t h = fnv_basis;
  for (const char c : name) h = (h ^ static_cast<std::uint8_t>(c)) * fnv_prime;
  return h;
}

// Equals `hash_name` of the upper-cased query. Stored names are hashed and compared as they are,
// so a symbol stored with a lower-case ASCII letter is never found.
std::uint32_t hash_query(std::string_view query) {
  std::uint32_t h = fnv_basis;
  for (const char c : query) h = (h ^ static_cast<std::uint8_t>(upper_ascii(c))) * fnv_prime;
  return h;
}

bool equals_upper(std::string_view stored, std::string_view query) {
  if (stored.size() != query.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i)
    if (stored[i] != upper_ascii(query[i])) return false;
  return true;
}

/// Code addresses cluster; a multiplicative mix spreads them over the table.
std::uint32_t hash_address(std::uint32_t address) {
  return (address * 2654435761U) ^ (address >> 16U);
}
}  // namespace

void DaedalusSymbolIndex::reset(std::size_t count) {
  // At most half full, so a probe ends soon after its start.
  const std::size_t room = std::bit_ceil(std::max<std::size_t>(16, count * 2));
  // The size is a power of two, so `size - 1` serves as the probe mask: 20 symbols ask for 40
  // slots and get 64.
  _m_names.assign(room, NameSlot{});
  _m_addresses.assign(room, AddressSlot{});
}

void DaedalusSymbolIndex::add(std::span<const DaedalusSymbol> symbols, std::uint32_t position, bool by_address) {
  const std::string& name = symbols[position].name();
  const std::uint32_t h   = hash_name(name);
  const std::size_t mask  = _m_names.size() - 1;
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    NameSlot& slot = _m_names[at];
    // A repeated name takes over its old slot, so it uses no extra room. Comparing hashes first
    // avoids most string comparisons.
    if (slot.position == none || (slot.hash == h && symbols[slot.position].name() == name)) {
      slot = NameSlot{h, position};
      break;
    }
  }
  if (!by_address) return;
  const std::uint32_t address = symbols[position].address();
  // The mask taken from the name table fits here too, because `reset` gives both tables the same
  // size.
  for (std::size_t at = hash_address(address) & mask;; at = (at + 1) & mask) {
    AddressSlot& slot = _m_addresses[at];
    if (slot.position == none || slot.address == address) {
      slot = AddressSlot{address, position};
      break;
    }
  }
}

std::uint32_t DaedalusSymbolIndex::find_name(std::span<const DaedalusSymbol> symbols, std::string_view query) const {
  // Before the first `reset` there are no slots, and `size() - 1` would wrap to a huge mask.
  if (_m_names.empty()) return none;
  const std::uint32_t h  = hash_query(query);
  const std::size_t mask = _m_names.size() - 1;
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    const NameSlot& slot = _m_names[at];
    if (slot.position == none) return none;
    if (slot.hash == h && equals_upper(symbols[slot.position].name(), query)) return slot.position;
  }
}

std::uint32_t DaedalusSymbolIndex::find_address(std::uint32_t address) const {
  if (_m_addresses.empty()) return none;
  const std::size_t mask = _m_addresses.size() - 1;
  for (std::size_t at = hash_address(address) & mask;; at = (at + 1) & mask) {
    const AddressSlot& slot = _m_addresses[at];
    if (slot.position == none) return none;
    if (slot.address == address) return slot.position;
  }
}
}  // namespace skarda

/*
 * Builds the byte block behind an opaque instance in two passes. The first works out and checks
 * the offset of each string and number element; the second allocates the block and constructs or
 * zeroes the elements at those offsets. Pointers to the strings are kept because the block is raw
 * bytes, so the destructor has to end their lifetimes itself.
 */
#include <skarda/script_opaque.h>
#include <skarda/script_symbol.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace skarda {
namespace {
struct Element {
  std::uint64_t offset;
  bool string;
};

// Integer division drops the remainder: 13 rounded up to 8 is (13 + 7) / 8 * 8 = 16, while 16
// stays 16.
std::uint64_t round_up(std::uint64_t value, std::uint64_t multiple) {
  return (value + multiple - 1) / multiple * multiple;
}

[[noreturn]] void refuse(const DaedalusSymbol& cls, const DaedalusSymbol& member, const char* why) {
  throw DaedalusScriptError("cannot build opaque instance of " + cls.name() + ": member " + member.name() +
                            " " + why + " (block of " + std::to_string(cls.class_size()) + " bytes)");
}

/// Where every element goes, by the same walk the constructor makes; refuses a layout that does
/// not fit the block before anything is allocated.
std::vector<Element> place_elements(const DaedalusSymbol& cls, const std::vector<DaedalusSymbol*>& members) {
  // Offsets are summed in 64 bits, so a 32-bit member offset near its maximum cannot wrap round
  // and pass the bounds test.
  const std::uint64_t block = cls.class_size();
  std::vector<Element> elements;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> strings;
  for (const DaedalusSymbol* m : members) {
    if (!is_named_type(m->type())) continue;
    const bool is_string      = m->type() == DaedalusDataType::STRING;
    const std::uint64_t width = is_string ? sizeof(std::string) : 4;
    std::uint64_t offset      = m->offset_as_member();
    for (std::uint32_t i = 0; i < m->count(); ++i) {
      offset = round_up(offset, is_string ? 8 : 4);
      // With 32-byte strings, a member of two strings at offset 8 needs a block of at least 8 + 32
      // + 32 = 72 bytes.
      if (offset + width > block) refuse(cls, *m, "lies outside the block");
      elements.push_back({offset, is_string});
      if (is_string) strings.emplace_back(offset, offset + width);
      offset += width;
    }
  }

  // A zeroed number over a string, or two strings in one place, would corrupt the strings the
  // destructor frees; laid-out classes never overlap, but file offsets can.
  std::sort(strings.begin(), strings.end());
  // Once the ranges are sorted by start, any overlap also shows up between two neighbours.
  for (std::size_t i = 1; i < strings.size(); ++i)
    if (strings[i].first < strings[i - 1].second)
      throw DaedalusScriptError("cannot build opaque instance of " + cls.name() +
                                ": string elements overlap");
  for (const Element& e : elements) {
    if (e.string) continue;
    // The key's second half is the largest value, so a string starting exactly at the number
    // counts as the previous one. The strings are disjoint by now, so the nearest one on each side
    // is enough to test.
    auto next = std::upper_bound(strings.begin(), strings.end(), std::pair{e.offset, ~std::uint64_t{0}});
    const bool hits_next = next != strings.end() && next->first < e.offset + 4;
    const bool hits_prev = next != strings.begin() && std::prev(next)->second > e.offset;
    if (hits_next || hits_prev)
      throw DaedalusScriptError("cannot build opaque instance of " + cls.name() +
                                ": a number element overlaps a string element");
  }
  return elements;
}
}  // namespace

DaedalusOpaqueInstance::DaedalusOpaqueInstance(const DaedalusSymbol& cls,
                                               const std::vector<DaedalusSymbol*>& members)
    : _m_class_index(cls.index()) {
  // A class whose size was never set reports 4294967295 and is refused here as well.
  if (cls.class_size() > max_block_size)
    throw DaedalusScriptError("cannot build opaque instance of " + cls.name() + ": block of " +
                              std::to_string(cls.class_size()) + " bytes is above the limit of " +
                              std::to_string(max_block_size));
  const std::vector<Element> elements = place_elements(cls, members);

  // With the capacity reserved, no push_back below can throw. An exception leaving the constructor
  // would skip the destructor and leave constructed strings undestroyed.
  _m_strings.reserve(static_cast<std::size_t>(
      std::count_if(elements.begin(), elements.end(), [](const Element& e) { return e.string; })));
  _m_storage = std::make_unique<std::uint8_t[]>(cls.class_size());
  for (const Element& e : elements) {
    std::uint8_t* at = _m_storage.get() + e.offset;
    if (e.string) {
      _m_strings.push_back(new (at) std::string());
    } else {
      std::memset(at, 0, 4);
    }
  }
}

// Data members are released after this body, so the block still exists while its strings are
// destroyed.
DaedalusOpaqueInstance::~DaedalusOpaqueInstance() {
  for (std::string* s : _m_strings) std::destroy_at(s);
}
}  // namespace skarda

#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace skarda {
class DaedalusSymbol;

/// A script's symbols by name and by code address: two open-addressing tables of positions in
/// the symbol table, built once when the script loads. A node map took one or two allocations per
/// symbol and a copy of each long name; these take one block each. A name is looked up
/// upper-cased (ASCII letters only) as it is hashed, so a lookup allocates nothing.
class DaedalusSymbolIndex {
 public:
  static constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);

  /// Empties the index and makes room for `count` symbols.
  void reset(std::size_t count);
  /// Indexes the symbol at `position` by its name, and by its address when `by_address`. Of two
  /// symbols with one name, or one address, the one added later is found.
  void add(std::span<const DaedalusSymbol> symbols, std::uint32_t position, bool by_address);

  /// The position of the symbol whose name equals `query` upper-cased, or `none`.
  [[nodiscard]] std::uint32_t find_name(std::span<const DaedalusSymbol> symbols, std::string_view query) const;
  /// The position of the symbol at `address`, or `none`.
  [[nodiscard]] std::uint32_t find_address(std::uint32_t address) const;

 private:
  struct NameSlot {
    std::uint32_t hash     = 0;
    std::uint32_t position = none;
  };
  struct AddressSlot {
    std::uint32_t address  = 0;
    std::uint32_t position = none;
  };

  std::vector<NameSlot> _m_names;
  std::vector<AddressSlot> _m_addresses;
};
}  // namespace skarda

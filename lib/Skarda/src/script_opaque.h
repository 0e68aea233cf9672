#pragma once
#include <skarda/script_instance.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skarda {
class DaedalusSymbol;

/// An instance of a script class that the program keeps no record for: the class's members live
/// in a byte block laid out by `DaedalusScript::register_as_opaque`.
class DaedalusOpaqueInstance : public DaedalusInstance {
 public:
  /// Largest data block an opaque class may have, in bytes. Real classes need a few kilobytes.
  static constexpr std::uint64_t max_block_size = 1U << 20U;

  /// Builds the block for `cls` from its members (as `find_class_members` gives them): strings
  /// empty, every other named element 0. Refuses with `DaedalusScriptError`, before allocating,
  /// when the block is above `max_block_size`, when an element would lie outside it, or when an
  /// element would overlap a string (offsets of a class never laid out come from the file).
  DaedalusOpaqueInstance(const DaedalusSymbol& cls, const std::vector<DaedalusSymbol*>& members);
  DaedalusOpaqueInstance(const DaedalusOpaqueInstance&)            = delete;
  DaedalusOpaqueInstance& operator=(const DaedalusOpaqueInstance&) = delete;
  ~DaedalusOpaqueInstance() override;

  [[nodiscard]] std::uint8_t* data() override { return _m_storage.get(); }
  [[nodiscard]] const std::uint8_t* data() const override { return _m_storage.get(); }

  /// Table index of the class the block was built for.
  [[nodiscard]] std::uint32_t class_index() const noexcept { return _m_class_index; }

 private:
  std::unique_ptr<std::uint8_t[]> _m_storage;
  std::vector<std::string*> _m_strings;
  std::uint32_t _m_class_index;
};
}  // namespace skarda

#pragma once

#include <Vantor/utility/export.h>

#include <cstddef>
#include <memory>

namespace Vantor {

// One TrueType face. Copies share the face (its bytes and, later, its glyph cache); the face dies with
// its last copy. An empty face holds no bytes.
class VANTOR_API FontElement {
 public:
  FontElement();
  FontElement(std::nullptr_t);
  // Copies the bytes; the caller's block is not kept. Data that is not a usable face throws
  // std::system_error with SystemErrc::UnableToLoadAsset.
  FontElement(const void* data, std::size_t size);

  bool isEmpty() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> ptr;

  static const std::shared_ptr<Impl>& emptyImpl();

  friend struct FontElementTestAccess;
};

}  // namespace Vantor

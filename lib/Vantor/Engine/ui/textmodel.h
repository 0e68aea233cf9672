#pragma once

#include <Vantor/utility/export.h>

#include <compare>
#include <cstddef>

namespace Vantor {

// The text of a control. So far only its cursor type: a place in the text by line and byte offset.
class VANTOR_API TextModel {
 public:
  struct Cursor {
    std::size_t line   = 0;
    std::size_t offset = 0;

    friend constexpr auto operator<=>(const Cursor&, const Cursor&) = default;
  };
};

}  // namespace Vantor

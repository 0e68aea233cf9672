#pragma once

#include <Vantor/math/size.h>
#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

enum SizePolicyType : std::uint8_t {
  Preferred = 0,
  Fixed     = 1,
  Expanding = 2,
};

enum Orientation : std::uint8_t {
  Horizontal = 0,
  Vertical   = 1,
};

// What a widget asks of the layout that places it: the bounds of its size and, per axis, whether it
// keeps its hint, takes a share of the free space, or takes the free space before the others.
struct VANTOR_API SizePolicy {
  static Size maxWidgetSize();

  Size minSize;
  Size maxSize         = maxWidgetSize();
  SizePolicyType typeH = Preferred;
  SizePolicyType typeV = Preferred;

  bool operator==(const SizePolicy& other) const {
    return maxSize == other.maxSize && minSize == other.minSize && typeH == other.typeH &&
           typeV == other.typeV;
  }
  bool operator!=(const SizePolicy& other) const { return !(*this == other); }
};

}  // namespace Vantor

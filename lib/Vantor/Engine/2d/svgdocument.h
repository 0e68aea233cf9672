#pragma once

#include <cstddef>

namespace Vantor::Detail {

// The SVG parser (librsvg's) behind the vector image: the one entry point that takes the bytes of
// a document. The parsed document is released at once; only whether it parsed is kept.
class SvgDocument {
 public:
  // At 96 dots per inch, units px.
  static bool parses(const void* data, std::size_t size);
};

}  // namespace Vantor::Detail

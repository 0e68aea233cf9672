#pragma once

#include "svgpath.h"

#include <string_view>

namespace Vantor::Detail {

// Path data (the d attribute): every command in absolute and relative form, with implicit
// repeats of a command's arguments (after a move they are lines).
class SvgPathData {
 public:
  // Appends the outline to `out`. On an error the segments before it stay, as viewers draw them,
  // and false is returned; data that does not start with a move draws nothing.
  static bool parse(std::string_view d, SvgPath& out);
};

}  // namespace Vantor::Detail

/*
 * Supplies the default upper bound of a widget's size.
 */
#include "sizepolicy.h"

namespace Vantor {

Size SizePolicy::maxWidgetSize() {
  static const Size sz(65536, 65536);
  return sz;
}

}  // namespace Vantor

#include "icon.h"

namespace Vantor {

Icon::Icon() = default;

}  // namespace Vantor

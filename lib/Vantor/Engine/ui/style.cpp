#include "style.h"

namespace Vantor {

Style::Style() = default;

Style::~Style() = default;

void Style::implDecRef() const {
  if (refCnt == 1) {
    delete this;
    return;
  }
  --refCnt;
}

}  // namespace Vantor

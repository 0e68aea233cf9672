/*
 * Gives each child the owner's full size at offset 0, 0; without an owner nothing moves.
 */
#include "stacklayout.h"

#include <Vantor/ui/widget.h>

void StackLayout::applyLayout() {
  Vantor::Widget* o = owner();
  if (o == nullptr) return;
  const int w = o->w(), h = o->h();
  for (size_t i = 0; i < count(); ++i) at(i)->setGeometry(0, 0, w, h);
}

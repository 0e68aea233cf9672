/*
 * Gives the abstract device its out-of-line default constructor and virtual destructor.
 */
#include "paintdevice.h"

namespace Vantor {

PaintDevice::PaintDevice() = default;

PaintDevice::~PaintDevice() = default;

}  // namespace Vantor

#pragma once

// The pixels of any X window, this program's or another's, on a connection the caller holds.
// Linux only: included by the X11 files of the kits.
#include "windowreadback.h"

#include <X11/Xlib.h>

namespace vantor_kit {

// The whole of a shown window, 0x00RRGGBB row by row; empty when it is not shown.
WindowPixels readX11Window(Display* d, ::Window w);

}  // namespace vantor_kit

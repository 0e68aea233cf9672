#include "desktoparea.h"

namespace demorun {

// A Windows desktop's work area belongs to its shell: the runs take the whole of it.
struct DesktopArea::State {};

DesktopArea::DesktopArea(int) {}

DesktopArea::~DesktopArea() = default;

}  // namespace demorun

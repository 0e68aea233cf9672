// The library takes heap hooks only before its first allocation, so the counting test heap goes in
// before any test runs.
#include <sonvek_kit/testheap.h>

namespace {
const bool installed = sonvek_kit::installTestHeap();
}  // namespace

bool sonvekTestHeapInstalled() {
  return installed;
}

#include <skarda/vobs/camera.h>

namespace skarda {
void VCutsceneCamera::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}

void VCameraTrajectoryFrame::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
}
}  // namespace skarda

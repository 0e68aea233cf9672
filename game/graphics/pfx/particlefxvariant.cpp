// The two definitions that do not come from a script instance: a decal object's still billboard,
// and the variant of a definition that a visual-effect key asks for.
#include "particlefx.h"

#include "utils/parser.h"

#include <skarda/world/visual.h>
#include <skarda/world/vob.h>

ParticleFx::ParticleFx(const Material& mat, const skarda::VirtualObject& vob) {
  if (vob.visual != nullptr) dbgName = vob.visual->name;
  ppsValue         = -1;
  lspPartAvg       = 1000;
  dirMode          = Dir::Dir;
  visTexColorStart = Vantor::Vec3{255, 255, 255};
  visTexColorEnd   = Vantor::Vec3{255, 255, 255};
  if (auto* decal = dynamic_cast<const skarda::VisualDecal*>(vob.visual.get()))
    visSizeStart = Vantor::Vec2{decal->dimension.x * 2.f, decal->dimension.y * 2.f};

  visOrientation  = Orientation::None;
  visMaterial     = mat;
  shpFOR          = Frame::World;
  visYawAlign     = vob.sprite_camera_facing_mode == skarda::SpriteAlignment::YAW;
  dirFOR          = Frame::World;
  dirAngleElev    = 90;
  visAlphaEnd     = 1;
  useEmittersFOR  = true;
  visSizeEndScale = 1;
  visAlphaStart   = 1;
  visZBias        = vob.bias != 0;
}

ParticleFx::ParticleFx(const ParticleFx& base, const VisualFx::Key& key) : ParticleFx(base) {
  if (key.pfx_shpDim) shpDim = *key.pfx_shpDim;
  // Always taken: a key that does not set it clears it.
  shpIsVolume = key.pfx_shpIsVolumeChg;
  if (key.pfx_shpScaleFPS > 0) shpScaleFPS = key.pfx_shpScaleFPS;
  shpDistribWalkSpeed = key.pfx_shpDistribWalkSpeed;
  if (key.pfx_shpOffsetVec) shpOffsetVec = *key.pfx_shpOffsetVec;
  // Each text only when the key gives one: an empty text keeps the base's value.
  if (!key.pfx_shpDistribType_S.empty()) shpDistribType = loadDistribType(key.pfx_shpDistribType_S);
  if (!key.pfx_dirMode_S.empty()) dirMode = loadDirType(key.pfx_dirMode_S);
  if (!key.pfx_dirFOR_S.empty()) dirFOR = loadFrameType(key.pfx_dirFOR_S);
  if (!key.pfx_dirModeTargetFOR_S.empty()) dirModeTargetFOR = loadFrameType(key.pfx_dirModeTargetFOR_S);
  if (!key.pfx_dirModeTargetPos_S.empty()) dirModeTargetPos = Parser::loadVec3(key.pfx_dirModeTargetPos_S);
  if (key.pfx_velAvg > 0) velAvg = key.pfx_velAvg;
  if (key.pfx_lspPartAvg > 0) lspPartAvg = key.pfx_lspPartAvg;
  // The key's opacity is taken as it is, not divided by 255 as the script's is.
  if (key.pfx_visAlphaStart > 0) visAlphaStart = key.pfx_visAlphaStart;
}

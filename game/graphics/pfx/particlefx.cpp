/*
 * Copies a script effect into a definition once, turning its texts into keywords, vectors,
 * textures and a chained emitter, and then answers questions about rate and timing from it. The
 * rate and shape factors both come from fetchScaleKey, which reads a key list at a given time. The
 * length of one pass over the rate keys is worked out at construction, and effectPrefferedTime
 * combines these lengths along the ppsCreateEm chain.
 */
#include "particlefx.h"

#include "morrak.h"
#include "resources.h"
#include "utils/parser.h"
#include "utils/saturate.h"

#include <skarda/addon/particle_effect.h>

#include <algorithm>
#include <cmath>

ParticleFx::ParticleFx(const skarda::IParticleEffect& src, std::string_view name) {
  dbgName = name;

  // A negative rate is how isDecal recognises a decal, so a script's negative value becomes 0 and
  // can't turn its effect into one.
  ppsValue     = src.pps_value > 0 ? src.pps_value : 0;
  ppsScaleKeys = loadArr(src.pps_scale_keys_s);
  ppsIsLooping = src.pps_is_looping != 0;
  ppsIsSmooth  = src.pps_is_smooth != 0;
  ppsFPS       = src.pps_fps > 0 ? src.pps_fps : 1;
  // The definitions table answers null for a name it is still building, so an effect that names
  // itself (or a ring of them) ends its chain instead of recursing.
  if (!src.pps_create_em_s.empty())
    if (Morrak* game = Morrak::inst()) ppsCreateEm = game->loadParticleFx(src.pps_create_em_s, false);
  // A negative delay starts the chained emitter at once.
  ppsCreateEmDelay = saturateCast<uint64_t>(src.pps_create_em_delay);

  shpType             = loadEmitType(src.shp_type_s);
  shpFOR              = loadFrameType(src.shp_for_s);
  shpOffsetVec        = Parser::loadVec3(src.shp_offset_vec_s);
  shpDistribType      = loadDistribType(src.shp_distrib_type_s);
  shpDistribWalkSpeed = src.shp_distrib_walk_speed;
  shpIsVolume         = src.shp_is_volume != 0;
  shpDim              = Parser::loadVec3(src.shp_dim_s);
  shpMesh_S           = src.shp_mesh_s;
  shpMesh             = Resources::loadEmiterMesh(src.shp_mesh_s);
  shpMeshRender       = src.shp_mesh_render_b != 0;
  shpScaleKeys        = loadArr(src.shp_scale_keys_s);
  shpScaleIsLooping   = src.shp_scale_is_looping != 0;
  shpScaleIsSmooth    = src.shp_scale_is_smooth != 0;
  // Taken as given, unlike ppsFPS: a rate of 0 holds the shape on its first key.
  shpScaleFPS         = src.shp_scale_fps;

  dirMode          = loadDirType(src.dir_mode_s);
  dirFOR           = loadFrameType(src.dir_for_s);
  dirModeTargetFOR = loadFrameType(src.dir_mode_target_for_s);
  dirModeTargetPos = Parser::loadVec3(src.dir_mode_target_pos_s);
  dirAngleHead     = src.dir_angle_head;
  dirAngleHeadVar  = src.dir_angle_head_var;
  dirAngleElev     = src.dir_angle_elev;
  dirAngleElevVar  = src.dir_angle_elev_var;
  velAvg           = src.vel_avg;
  velVar           = src.vel_var;
  lspPartAvg       = src.lsp_part_avg;
  lspPartVar       = src.lsp_part_var;

  flyGravity = Parser::loadVec3(src.fly_gravity_s);
  flyCollDet = src.fly_colldet_b != 0;

  visMaterial        = Material(src);
  visOrientation     = loadOrientation(src.vis_orientation_s);
  visTexIsQuadPoly   = src.vis_tex_is_quadpoly != 0;
  visTexAniFPS       = src.vis_tex_ani_fps;
  visTexAniIsLooping = src.vis_tex_ani_is_looping != 0;
  visTexColorStart   = Parser::loadVec3(src.vis_tex_color_start_s);
  visTexColorEnd     = Parser::loadVec3(src.vis_tex_color_end_s);
  visSizeStart       = Parser::loadVec2(src.vis_size_start_s);
  visSizeEndScale    = src.vis_size_end_scale;
  // The script counts opacity from 0 to 255, the definition from 0 to 1: 51 becomes 0.2.
  visAlphaStart      = src.vis_alpha_start / 255.f;
  visAlphaEnd        = src.vis_alpha_end / 255.f;

  trlFadeSpeed = src.trl_fade_speed;
  // loadTexture doesn't return null, so for a script effect hasTrails is decided by width and fade
  // speed alone.
  trlTexture   = loadTexture(src.trl_texture_s);
  trlWidth     = src.trl_width;
  mrkFadeSpeed = src.mrk_fades_peed;
  mrkTexture   = loadTexture(src.mrkt_exture_s);
  mrkSize      = src.mrk_size;

  flockMode      = src.flock_mode;
  flockStrength  = src.flock_strength;
  useEmittersFOR = src.use_emitters_for != 0;
  timeStartEnd_S = src.time_start_end_s;
  m_bIsAmbientPFX = src.m_bis_ambient_pfx != 0;

  // Must come after ppsScaleKeys and ppsFPS are set, as it reads both.
  prefferedTime = calcPrefferedTimeSingle();
}

uint64_t ParticleFx::maxLifetime() const { return saturateCast<uint64_t>(lspPartAvg + lspPartVar); }

// Scales the rate by the largest key: rate 20 with keys 0.5, 2 and 1 gives 40. Starting at 0
// matches ppsScale, which cuts negative factors to 0.
float ParticleFx::maxPps() const {
  if (isDecal()) return 1;
  if (ppsScaleKeys.empty()) return ppsValue;
  float k = 0;
  for (float v : ppsScaleKeys) k = std::max(k, v);
  return ppsValue * k;
}

// Works from the end of the chain back to this effect. If this one plays 2000 ms and starts a 3000
// ms emitter after 500 ms, the result is max(2000, 3000 + 500) = 3500.
uint64_t ParticleFx::effectPrefferedTime() const {
  // Iterative, with a bound: a chain built in code may close a ring that the table never makes.
  constexpr int maxDepth = 256;
  const ParticleFx* chain[maxDepth];
  int n = 0;
  for (const ParticleFx* p = this; p != nullptr && n < maxDepth; p = p->ppsCreateEm) chain[n++] = p;
  uint64_t ret = 0;
  for (int i = n - 1; i >= 0; --i) {
    const ParticleFx& p = *chain[i];
    const uint64_t own  = p.prefferedTime != 0 ? p.prefferedTime : 1;
    if (i == n - 1) {
      ret = own;
      continue;
    }
    // Stops at the largest value, since a wrapped sum would look like a short effect.
    const uint64_t sum = ret > UINT64_MAX - p.ppsCreateEmDelay ? UINT64_MAX : ret + p.ppsCreateEmDelay;
    ret                = std::max(own, sum);
  }
  return std::max<uint64_t>(ret, 1);
}

float ParticleFx::ppsScale(uint64_t time) const {
  const float v = fetchScaleKey(time, ppsScaleKeys, ppsFPS, ppsIsSmooth, ppsIsLooping);
  return v < 0 ? 0 : v;
}

float ParticleFx::shpScale(uint64_t time) const {
  return fetchScaleKey(time, shpScaleKeys, shpScaleFPS, shpScaleIsSmooth, shpScaleIsLooping);
}

// At 1250 ms and 2 keys a second, t is 2500: key 2, halfway to key 3. Smooth blends the two;
// otherwise the nearer key is taken, and a tie goes to the later one.
float ParticleFx::fetchScaleKey(uint64_t time, const KeyList& keys, float fps, bool smooth, bool loop) {
  if (keys.empty()) return 1;
  const uint64_t t    = saturateCast<uint64_t>(float(time) * fps);
  const uint64_t f    = t / 1000;
  const float frac    = float(t % 1000) / 1000.f;
  const uint64_t n    = keys.size();
  const uint64_t last = n - 1;
  uint64_t a, b;
  if (loop) {
    a = f % n;
    b = (f % n + 1) % n;
  } else {
    // Without looping the last key is held, so b never runs past the list.
    a = std::min(f, last);
    b = f >= last ? last : f + 1;
  }
  if (smooth) return keys[a] + (keys[b] - keys[a]) * frac;
  return frac < 0.5f ? keys[a] : keys[b];
}

uint64_t ParticleFx::calcPrefferedTimeSingle() const { return calcPrefferedTimeSingle(ppsScaleKeys, ppsFPS); }

uint64_t ParticleFx::calcPrefferedTimeSingle(const KeyList& keys, float fps) {
  if (keys.empty() || !(fps > 0)) return 0;
  const float d = float(keys.size() * 1000) / fps;
  // Written as a negated test so that NaN also gives 0; the bound keeps the cast below in range.
  // Three keys at 7 a second give 428.57, rounded up to 429.
  if (!(d <= 4294967296.f)) return 0;
  const uint64_t ms = uint64_t(std::ceil(d));
  return ms == 0 ? 1 : ms;
}

const Vantor::Texture2d* ParticleFx::loadTexture(std::string_view name) {
  if (const Vantor::Texture2d* t = Resources::loadTexture(name, false)) return t;
  return &Resources::fallbackBlack();
}

// Builds particle and visual-effect definitions from script records that the input fills, then
// runs an emitter of each in a world's particle system over a tick schedule from the input. The
// input is a sequence of fields: a selector byte names the record member, the bytes after it (a
// length byte and a text, or four bytes of a float) fill it. A crash, hang, unbounded allocation or
// sanitizer report is a failure; every value, however absurd, must give a definition.
//
// Layout: fields of the particle record up to a 0xFF byte, fields of the emit key up to the next
// 0xFF, then the tick schedule as u16 steps in ms.
#include "commandline.h"
#include "graphics/pfx/particlefx.h"
#include "graphics/pfx/pfxobjects.h"
#include "graphics/visualfx.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/objects/pfxemitter.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>
#include <skarda/addon/particle_effect.h>
#include <skarda/addon/particle_effect_emit_key.h>
#include <skarda/world/visual.h>
#include <skarda/world/vob.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A resource manager on the fake device over an empty game folder.
struct Shell {
  Shell() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    device = std::make_unique<Vantor::Device>(backend);
    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    res = std::make_unique<Resources>(*device);
  }
  game_kit::GameFolder folder;
  vantor_kit::FakeBackend backend;
  std::unique_ptr<Vantor::Device> device;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
};

struct Input {
  const uint8_t* at;
  const uint8_t* end;
  bool empty() const { return at >= end; }
  uint8_t byte() { return empty() ? 0xFF : *at++; }
  float f32() {
    uint8_t b[4] = {byte(), byte(), byte(), byte()};
    float v;
    std::memcpy(&v, b, 4);
    return v;
  }
  std::string text() {
    const size_t want = byte();
    const size_t n    = std::min<size_t>(want, size_t(end - at));
    std::string s(reinterpret_cast<const char*>(at), n);
    at += n;
    return s;
  }
};

void fillEffect(Input& in, skarda::IParticleEffect& r) {
  float* floats[] = {&r.pps_value,      &r.pps_fps,         &r.pps_create_em_delay, &r.shp_distrib_walk_speed,
                     &r.shp_scale_fps,  &r.dir_angle_head,  &r.dir_angle_head_var,  &r.dir_angle_elev,
                     &r.dir_angle_elev_var, &r.vel_avg,     &r.vel_var,             &r.lsp_part_avg,
                     &r.lsp_part_var,   &r.vis_tex_ani_fps, &r.vis_size_end_scale,  &r.vis_alpha_start,
                     &r.vis_alpha_end,  &r.trl_fade_speed,  &r.trl_width,           &r.mrk_size};
  std::string* texts[] = {&r.pps_scale_keys_s, &r.shp_type_s,  &r.shp_for_s,         &r.shp_offset_vec_s,
                          &r.shp_distrib_type_s, &r.shp_dim_s, &r.shp_scale_keys_s,  &r.dir_mode_s,
                          &r.dir_for_s,        &r.dir_mode_target_for_s, &r.dir_mode_target_pos_s,
                          &r.fly_gravity_s,    &r.vis_orientation_s, &r.vis_tex_color_start_s,
                          &r.vis_tex_color_end_s, &r.vis_size_start_s, &r.vis_alpha_func_s};
  int32_t* ints[] = {&r.pps_is_looping, &r.pps_is_smooth, &r.shp_is_volume, &r.shp_scale_is_looping,
                     &r.shp_scale_is_smooth, &r.use_emitters_for, &r.vis_tex_is_quadpoly};
  constexpr size_t nf = std::size(floats), nt = std::size(texts), ni = std::size(ints);
  for (uint8_t sel = in.byte(); sel != 0xFF; sel = in.byte()) {
    const size_t s = sel % (nf + nt + ni);
    if (s < nf)
      *floats[s] = in.f32();
    else if (s < nf + nt)
      *texts[s - nf] = in.text();
    else
      *ints[s - nf - nt] = int32_t(in.byte());
  }
}

void fillKey(Input& in, skarda::IParticleEffectEmitKey& k) {
  float* floats[] = {&k.pfx_shp_scale_fps, &k.pfx_shp_distrib_walks_peed, &k.pfx_vel_avg, &k.pfx_lsp_part_avg,
                     &k.pfx_vis_alpha_start, &k.em_fx_lifespan, &k.light_range};
  std::string* texts[] = {&k.pfx_shp_dim_s, &k.pfx_shp_offset_vec_s, &k.pfx_shp_distrib_type_s, &k.pfx_dir_mode_s,
                          &k.pfx_dir_for_s, &k.pfx_dir_mode_target_for_s, &k.pfx_dir_mode_target_pos_s,
                          &k.em_trj_mode_s, &k.em_self_rot_vel_s, &k.pfx_fly_gravity_s};
  constexpr size_t nf = std::size(floats), nt = std::size(texts);
  for (uint8_t sel = in.byte(); sel != 0xFF; sel = in.byte()) {
    const size_t s = sel % (nf + nt + 1);
    if (s < nf)
      *floats[s] = in.f32();
    else if (s < nf + nt)
      *texts[s - nf] = in.text();
    else
      k.pfx_shp_is_volume_chg = in.byte();
  }
}

void query(const ParticleFx& fx, const std::vector<uint64_t>& times) {
  (void)fx.isDecal();
  (void)fx.hasTrails();
  (void)fx.maxLifetime();
  (void)fx.maxPps();
  (void)fx.effectPrefferedTime();
  for (uint64_t t : times) {
    if (fx.ppsScale(t) < 0) std::abort();
    (void)fx.shpScale(t);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Shell* shell = new Shell();
  (void)shell;
  Input in{data, data + size};

  skarda::IParticleEffect rec;
  fillEffect(in, rec);
  skarda::IParticleEffectEmitKey keyRec;
  fillKey(in, keyRec);
  std::vector<uint64_t> times;
  uint64_t now = 0;
  while (!in.empty() && times.size() < 64) {
    now += uint64_t(in.byte()) | uint64_t(in.byte()) << 8;
    times.push_back(now);
  }
  times.push_back(UINT64_MAX);

  const ParticleFx base(rec, "FUZZ");
  const VisualFx::Key key(keyRec);
  const ParticleFx variant(base, key);
  skarda::VirtualObject vob;
  auto decal       = std::make_shared<skarda::VisualDecal>();
  decal->dimension = {rec.vis_size_end_scale, rec.trl_width};
  vob.visual       = decal;
  const ParticleFx decalFx(base.visMaterial, vob);
  // Word parsers see the input's texts as the effect script would give them.
  (void)VisualFx::loadTrajectory(keyRec.em_trj_mode_s);
  (void)VisualFx::strToColision(rec.shp_type_s);

  PfxObjects pfx;
  for (const ParticleFx* fx : {&base, &variant, &decalFx}) {
    query(*fx, times);
    PfxEmitter e(pfx, fx);
    e.setActive(true);
    e.setLooped(rec.pps_is_looping != 0);
    for (uint64_t t : times) {
      pfx.tick(t);
      (void)e.isAlive();
    }
  }
  return 0;
}

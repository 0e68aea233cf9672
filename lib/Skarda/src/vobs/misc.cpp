/*
 * Loads a group of small world objects, from items and movers to touch damage and earthquakes.
 * Each load reads the base object record first and then its own entries in storage order, so a
 * read moved or dropped would shift the ones after it. Some types have extra state in saved games,
 * read only when the archive reports being one.
 */
#include <skarda/archive.h>
#include <skarda/vobs/misc.h>
#include <skarda/vobs/raw_block.h>
#include <skarda/world/count_limit.h>

namespace skarda {
namespace {
constexpr std::size_t screen_blend_size_first  = 20;
constexpr std::size_t screen_blend_size_second = 48;
}  // namespace

void VItem::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  instance = r.read_string();
  // Outside a saved game neither value is read and both fields keep what they had.
  if (r.is_save_game()) {
    s_amount = r.read_int();
    s_flags  = r.read_int();
  }
}

void VMoverController::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  target  = r.read_string();
  message = static_cast<MoverMessageType>(r.read_enum());
  key     = r.read_int();
}

void VScreenEffect::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  if (!r.is_save_game()) return;

  // Blend, cinema and field-of-view morph state, then the two saved fields of view.
  const std::size_t size =
      version == GameVersion::MORRAK_1 ? screen_blend_size_first : screen_blend_size_second;
  // The results are dropped: these reads only move the archive past state that is not kept.
  for (int i = 0; i < 3; ++i) detail::read_raw_block(r, size, "VScreenEffect");
  r.read_vec2();
  r.read_vec2();
}

void VParticleEffectController::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  pfx_name          = r.read_string();
  kill_when_done    = r.read_bool();
  initially_running = r.read_bool();
}

void VAnimate::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  start_on     = r.read_bool();
  // Stands unless a saved game overrides it: start_on true with a saved false leaves s_is_running
  // false.
  s_is_running = start_on;
  if (r.is_save_game()) s_is_running = r.read_bool();
}

void VLensFlare::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  fx = r.read_string();
}

void VMessageFilter::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  target       = r.read_string();
  on_trigger   = static_cast<MessageFilterAction>(r.read_enum());
  on_untrigger = static_cast<MessageFilterAction>(r.read_enum());
}

void VCodeMaster::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  target                 = r.read_string();
  ordered                = r.read_bool();
  first_false_is_failure = r.read_bool();
  failure_target         = r.read_string();
  untriggered_cancels    = r.read_bool();

  // One byte, so at most 255 names. The saved part below reuses this count and not slaves.size(),
  // which grows if load runs again and falls short if the loop ends early.
  const std::uint8_t count = r.read_byte();
  for (detail::EntryLoop names(r, count); names.next();) slaves.push_back(r.read_string());

  if (r.is_save_game() && version == GameVersion::MORRAK_2) {
    s_num_triggered_slaves = r.read_byte();
    // One object per name, stepped over so that the archive ends up behind them.
    for (detail::EntryLoop objects(r, count); objects.next();) r.skip_object(false);
  }
}

void VTouchDamage::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  damage           = r.read_float();
  // Eight flags of the same type in a row: swapping two would still compile and read, but fill the
  // wrong fields.
  barrier          = r.read_bool();
  blunt            = r.read_bool();
  edge             = r.read_bool();
  fire             = r.read_bool();
  fly              = r.read_bool();
  magic            = r.read_bool();
  point            = r.read_bool();
  fall             = r.read_bool();
  repeat_delay_sec = r.read_float();
  volume_scale     = r.read_float();
  collision        = static_cast<TouchCollisionType>(r.read_enum());
}

void VEarthquake::load(ReadArchive& r, GameVersion version) {
  VirtualObject::load(r, version);
  radius    = r.read_float();
  duration  = r.read_float();
  amplitude = r.read_vec3();
}
}  // namespace skarda

/*
 * Connects the members of the script class CCAMSYS to the fields of ICamera. Each call pairs a
 * qualified script name with a member pointer, so the field's declared type travels with the
 * binding. No values are read or set here.
 */
#include <skarda/addon/camera.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
// A field added to ICamera stays unknown to scripts until it gets a line here, and the name must
// be the one the script declares.
void ICamera::register_(DaedalusScript& script) {
  log_script_class_registration("CCAMSYS", "ICamera");
  script.register_member("CCAMSYS.BESTRANGE", &ICamera::best_range);
  script.register_member("CCAMSYS.MINRANGE", &ICamera::min_range);
  script.register_member("CCAMSYS.MAXRANGE", &ICamera::max_range);
  script.register_member("CCAMSYS.BESTELEVATION", &ICamera::best_elevation);
  script.register_member("CCAMSYS.MINELEVATION", &ICamera::min_elevation);
  script.register_member("CCAMSYS.MAXELEVATION", &ICamera::max_elevation);
  script.register_member("CCAMSYS.BESTAZIMUTH", &ICamera::best_azimuth);
  script.register_member("CCAMSYS.MINAZIMUTH", &ICamera::min_azimuth);
  script.register_member("CCAMSYS.MAXAZIMUTH", &ICamera::max_azimuth);
  script.register_member("CCAMSYS.BESTROTZ", &ICamera::best_rot_z);
  script.register_member("CCAMSYS.MINROTZ", &ICamera::min_rot_z);
  script.register_member("CCAMSYS.MAXROTZ", &ICamera::max_rot_z);
  script.register_member("CCAMSYS.ROTOFFSETX", &ICamera::rot_offset_x);
  script.register_member("CCAMSYS.ROTOFFSETY", &ICamera::rot_offset_y);
  script.register_member("CCAMSYS.ROTOFFSETZ", &ICamera::rot_offset_z);
  script.register_member("CCAMSYS.TARGETOFFSETX", &ICamera::target_offset_x);
  script.register_member("CCAMSYS.TARGETOFFSETY", &ICamera::target_offset_y);
  script.register_member("CCAMSYS.TARGETOFFSETZ", &ICamera::target_offset_z);
  script.register_member("CCAMSYS.VELOTRANS", &ICamera::velo_trans);
  script.register_member("CCAMSYS.VELOROT", &ICamera::velo_rot);
  // From here on the fields are 32-bit integers, while those above are floats; changing a field's
  // type in the class changes what is passed here.
  script.register_member("CCAMSYS.TRANSLATE", &ICamera::translate);
  script.register_member("CCAMSYS.ROTATE", &ICamera::rotate);
  script.register_member("CCAMSYS.COLLISION", &ICamera::collision);
}
}  // namespace skarda

/*
 * Binds the script's mission class to the C++ mission. After the descriptive fields come the
 * script functions for the stages of a mission, and all of the bindings are unconditional.
 */
#include <skarda/addon/mission.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IMission::register_(DaedalusScript& script) {
  log_script_class_registration("C_MISSION", "IMission");
  script.register_member("C_MISSION.NAME", &IMission::name);
  script.register_member("C_MISSION.DESCRIPTION", &IMission::description);
  script.register_member("C_MISSION.DURATION", &IMission::duration);
  script.register_member("C_MISSION.IMPORTANT", &IMission::important);
  // From here the symbols come in pairs, a condition function and then the function for that
  // outcome: offer, success, failure and obsolete.
  script.register_member("C_MISSION.OFFERCONDITIONS", &IMission::offer_conditions);
  script.register_member("C_MISSION.OFFER", &IMission::offer);
  script.register_member("C_MISSION.SUCCESSCONDITIONS", &IMission::success_conditions);
  script.register_member("C_MISSION.SUCCESS", &IMission::success);
  script.register_member("C_MISSION.FAILURECONDITIONS", &IMission::failure_conditions);
  script.register_member("C_MISSION.FAILURE", &IMission::failure);
  script.register_member("C_MISSION.OBSOLETECONDITIONS", &IMission::obsolete_conditions);
  script.register_member("C_MISSION.OBSOLETE", &IMission::obsolete);
  // Stands alone, with no condition function beside it.
  script.register_member("C_MISSION.RUNNING", &IMission::running);
}
}  // namespace skarda

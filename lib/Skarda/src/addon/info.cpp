/*
 * Binds the fields of a dialogue entry to their script symbols and edits its list of sub-choices,
 * which is handled on the C++ side alone.
 */
#include <skarda/addon/info.h>
#include <skarda/addon/registration.h>
#include <skarda/script.h>

namespace skarda {
void IInfo::register_(DaedalusScript& script) {
  log_script_class_registration("C_INFO", "IInfo");
  script.register_member("C_INFO.NPC", &IInfo::npc);
  script.register_member("C_INFO.NR", &IInfo::nr);
  script.register_member("C_INFO.IMPORTANT", &IInfo::important);
  script.register_member("C_INFO.CONDITION", &IInfo::condition);
  script.register_member("C_INFO.INFORMATION", &IInfo::information);
  script.register_member("C_INFO.DESCRIPTION", &IInfo::description);
  script.register_member("C_INFO.TRADE", &IInfo::trade);
  script.register_member("C_INFO.PERMANENT", &IInfo::permanent);
}

void IInfo::add_choice(const IInfoChoice& choice) {
  // The newest choice takes index 0: with A and B offered, adding C gives C, A, B, so an index
  // kept from before is one too low.
  choices.insert(choices.begin(), choice);
}

void IInfo::remove_choice(std::size_t index) {
  // Must come before the erase, which is undefined for an iterator at or past the end; an empty
  // list returns here for index 0 too.
  if (index >= choices.size()) return;
  choices.erase(choices.begin() + static_cast<std::ptrdiff_t>(index));
}
}  // namespace skarda

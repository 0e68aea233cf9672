/*
 * Builds a table of named camera modes, from the script or from a given list, and copies the fixed
 * modes out of it once. Both constructors fill the table before pickModes searches it; afterwards
 * it is not changed, so references handed out by mobsiCam stay valid as long as this object lives.
 */
#include "cameradefinitions.h"

#include "morrak.h"

#include <skarda/script_errors.h>
#include <skarda/vm.h>

#include <memory>

CameraDefinitions::CameraDefinitions() {
  auto vm = Morrak::inst()->createCindrelVm("Camera.dat", ScriptLang::NONE);
  vm->enumerate_instances_by_class_name("CCAMSYS", [this, &vm](skarda::DaedalusSymbol& sym) {
    auto rec = std::make_shared<skarda::ICamera>();
    try {
      vm->init_instance(rec, &sym);
    } catch (const skarda::DaedalusScriptError&) {
      // A mode the script cannot build is left out; the fixed modes then fall back to zeros.
      return;
    }
    cameras.emplace_back(sym.name(), *rec);
  });
  pickModes();
}

CameraDefinitions::CameraDefinitions(std::vector<std::pair<std::string, skarda::ICamera>> modes)
    : cameras(std::move(modes)) {
  pickModes();
}

void CameraDefinitions::pickModes() {
  camModDialog    = loadCam("CAMMODDIALOG");
  camModInventory = loadCam("CAMMODINVENTORY");
  camModNormal    = loadCam("CAMMODNORMAL");
  camModBack      = loadCam("CAMMODLOOKBACK");
  camModFp        = loadCam("CAMMODFIRSTPERSON");
  camModDeath     = loadCam("CAMMODDEATH");
  camModMelee     = loadCam("CAMMODMELEE");
  camModRange     = loadCam("CAMMODRANGED");
  camModMage      = loadCam("CAMMODMAGIC");
  camModSwim      = loadCam("CAMMODSWIM");
  camModDive      = loadCam("CAMMODDIVE");
  camModFall      = loadCam("CAMMODFALL");
}

CameraDefinitions::~CameraDefinitions() = default;

const skarda::ICamera* CameraDefinitions::find(std::string_view name) const {
  // The comparison is case-sensitive, and with duplicate names the earliest entry wins.
  for (const auto& [n, cam] : cameras)
    if (n == name) return &cam;
  return nullptr;
}

skarda::ICamera CameraDefinitions::loadCam(std::string_view name) const {
  const skarda::ICamera* cam = find(name);
  return cam != nullptr ? *cam : skarda::ICamera{};
}

// Goes from the most specific name to the most general: tag "BED" and pos "FRONT" try
// CAMMODMOBBED_FRONT, CAMMODMOBBED, then CAMMODMOBDEFAULT. An empty pos skips the first step, so
// no name ending in a bare underscore is searched.
const skarda::ICamera& CameraDefinitions::mobsiCam(std::string_view tag, std::string_view pos) const {
  const std::string base = "CAMMODMOB" + std::string(tag);
  if (!pos.empty()) {
    if (const skarda::ICamera* cam = find(base + "_" + std::string(pos))) return *cam;
  }
  if (const skarda::ICamera* cam = find(base)) return *cam;
  if (const skarda::ICamera* cam = find("CAMMODMOBDEFAULT")) return *cam;
  return camModNormal;
}

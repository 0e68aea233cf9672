#pragma once

#include <skarda/addon/camera.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The camera modes read from "Camera.dat". Every record is copied out of the script, so the machine
// is dropped once the constructor is done.
class CameraDefinitions final {
 public:
  // Throws what loading the script throws.
  CameraDefinitions();
  // The modes given by name, as the script's instances would be.
  explicit CameraDefinitions(std::vector<std::pair<std::string, skarda::ICamera>> modes);
  ~CameraDefinitions();
  CameraDefinitions(const CameraDefinitions&)            = delete;
  CameraDefinitions& operator=(const CameraDefinitions&) = delete;

  const skarda::ICamera& stdCam() const { return camModNormal; }
  const skarda::ICamera& fpCam() const { return camModFp; }
  const skarda::ICamera& backCam() const { return camModBack; }
  const skarda::ICamera& dialogCam() const { return camModDialog; }
  const skarda::ICamera& inventoryCam() const { return camModInventory; }
  const skarda::ICamera& deathCam() const { return camModDeath; }
  const skarda::ICamera& swimCam() const { return camModSwim; }
  const skarda::ICamera& diveCam() const { return camModDive; }
  const skarda::ICamera& fallCam() const { return camModFall; }
  const skarda::ICamera& meleeCam() const { return camModMelee; }
  const skarda::ICamera& rangeCam() const { return camModRange; }
  const skarda::ICamera& mageCam() const { return camModMage; }

  // The camera for using an interactive object of scheme `tag` from side `pos`; never missing, the
  // normal camera being the last resort.
  const skarda::ICamera& mobsiCam(std::string_view tag, std::string_view pos) const;

 private:
  // The first mode of that exact name, or null.
  const skarda::ICamera* find(std::string_view name) const;
  // A copy of the mode of that name, every member 0 when the script lacks it.
  skarda::ICamera loadCam(std::string_view name) const;
  // The fixed modes out of the named ones.
  void pickModes();

  std::vector<std::pair<std::string, skarda::ICamera>> cameras;
  skarda::ICamera camModNormal, camModFp, camModBack, camModDialog, camModInventory, camModDeath,
      camModSwim, camModDive, camModFall, camModMelee, camModRange, camModMage;
};

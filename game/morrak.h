#pragma once

#include <cstdint>

#include <Vantor/math/size.h>

// The one global game object. Only the start-up options are in place so far.
class Morrak {
 public:
  // Render and interface options, fixed once at start-up.
  struct Options {
    bool doRayQuery = false;
    bool doRtGi = false;
    bool doMeshShading = false;
    bool doBindless = false;
    bool doVirtualShadow = false;
    bool doSoftwareShadow = false;
    bool doSoftwareRT = false;
    std::uint32_t swRenderingPreset = 0;
    std::uint32_t aaPreset = 0;
    bool hideFocus = false;
    float cameraFov = 67.5f;
    std::int32_t fpsLimit = 0;
    float interfaceScale = 1.f;
    std::int32_t inventoryCellSize = 70;
    Vantor::Size newChapterSize{800, 600};
    Vantor::Size saveGameImageSize{0, 0};
    bool showHealthBar = true;
    std::uint8_t showManaBar = 1;
    std::uint8_t showSwimBar = 1;
  };

  // The options of the running game object, or the defaults while none exists.
  static const Options& options();

 private:
  static Morrak* instance;
  Options opts;
};

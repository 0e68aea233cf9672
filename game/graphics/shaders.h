#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>

// The registry of the renderer's GPU programs. Only the feature checks are in place so far; the
// programs come with the renderer.
class Shaders {
 public:
  using Props = Vantor::AbstractGraphicsApi::Props;

  // Over the resource manager's device.
  static bool isVsmSupported();
  static bool isRtsmSupported();

  // The same checks over a given capability record, with the bindless option they depend on.
  static bool isVsmSupported(const Props& p);
  static bool isRtsmSupported(const Props& p, bool bindless);
};

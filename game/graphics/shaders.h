#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/renderpipeline.h>
#include <Vantor/graphics/renderstate.h>

#include <string_view>

// The renderer's GPU pipelines, built from the programs embedded in the game. Made by the
// renderer, alive as long as it. So far only the key pipelines exist; the scene's come with the
// renderer's passes.
class Shaders {
 public:
  using Props = Vantor::AbstractGraphicsApi::Props;

  Shaders();
  Shaders(const Shaders&)            = delete;
  Shaders& operator=(const Shaders&) = delete;
  ~Shaders();

  // The instance the renderer made.
  static Shaders& inst();

  // Shrinks a picture to its target: push data (target width, target height), binding 0 the
  // source picture.
  Vantor::RenderPipeline downscale;
  // Turns a video picture into RGBA: bindings 0 to 2 the Y, U and V planes as storage buffers, push
  // data the three row strides in bytes (u32 each).
  Vantor::RenderPipeline bink;

  // Over the resource manager's device.
  static bool isVsmSupported();
  static bool isRtsmSupported();

  // The same checks over a given capability record, with the bindless option they depend on.
  static bool isVsmSupported(const Props& p);
  static bool isRtsmSupported(const Props& p, bool bindless);

 private:
  // A full-target pass: vertex program vs, fragment program fs, no depth writes.
  Vantor::RenderPipeline postEffect(std::string_view vs, std::string_view fs,
                                    Vantor::RenderState::ZTestMode ztest);

  static Shaders* instance;
};

#pragma once

#include "graphics/drawcommands.h"
#include "graphics/material.h"

#include <Vantor/graphics/renderstate.h>

#include <cstdint>
#include <string>

// Which embedded programs and which fixed-function state draw a material for one kind of mesh in
// one pass. Kept apart from the pipeline library so the choice can be checked without a device.
struct MaterialPrograms {
  enum PipelineType : uint8_t {
    T_Depth  = 0,
    T_Shadow = 1,
    T_Vsm    = 2,
    T_Main   = 3,
  };

  // The device and option facts the choice depends on.
  struct Device {
    bool tesselation  = false;
    bool meshShading  = false;
  };

  // The cache key: the effective alpha mode and mesh kind, as the choice sees them.
  Material::AlphaFunc alpha = Material::Solid;
  DrawCommands::Type type   = DrawCommands::Landscape;
  bool trivial              = false;

  Vantor::RenderState state;
  // File names of the stages; empty names are stages the pipeline does not have.
  std::string vert, tesc, tese, mesh, frag;

  // False when that combination is not drawn in that pass; the other fields are then unset.
  static bool choose(MaterialPrograms& out, const Material& mat, DrawCommands::Type t, PipelineType pt,
                     bool bindless, Device dev);
};

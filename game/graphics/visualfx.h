#pragma once

// A visual effect as the effect script defines it. The fields and the effect logic come with the
// effect subsystem; the tables and the global object only hand out pointers to it so far.
class VisualFx {
 public:
  // One key of an effect: how an effect changes a particle system at a moment of its life.
  class Key {};
};

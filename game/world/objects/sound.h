#pragma once

// A handle of a sound playing in the world. In this form every handle is empty: it has no sound,
// and every call on it does nothing, until the world's sounds are built.
class Sound {
 public:
  Sound() = default;

  bool isEmpty() const { return true; }
  float volume() const { return 0; }
  void setVolume(float) {}
  void play() {}
};

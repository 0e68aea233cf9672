#pragma once

// The table read from "Camera.dat". What the table copies from the script comes with the script
// bindings; the machine is dropped once the constructor is done.
class CameraDefinitions final {
 public:
  // Throws what loading the script throws.
  CameraDefinitions();
  ~CameraDefinitions();
  CameraDefinitions(const CameraDefinitions&)            = delete;
  CameraDefinitions& operator=(const CameraDefinitions&) = delete;
};

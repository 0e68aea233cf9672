#pragma once

#include <string>

namespace vantor_kit {

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&)            = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return root; }
  // path() + "/" + name
  std::string file(const std::string& name) const;
  // Writes bytes to path() + "/" + name, creating the file; returns the full path.
  std::string write(const std::string& name, const std::string& bytes) const;
  // Creates the folder path() + "/" + name; returns the full path.
  std::string mkdir(const std::string& name) const;

 private:
  std::string root;
};

}  // namespace vantor_kit

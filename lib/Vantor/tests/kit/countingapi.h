#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <vantor_kit/backendoverrides.h>

#include <map>
#include <mutex>
#include <string>

namespace vantor_kit {

// Hands every call to another backend and counts the calls per operation ("createPipeline",
// "createTexture", ...), so a test can see which objects a piece of front-end code makes.
class CountingApi : public Vantor::AbstractGraphicsApi {
 public:
  explicit CountingApi(Vantor::AbstractGraphicsApi& inner) : inner(inner) {}

  int calls(const std::string& op) const;
  // All counts together.
  int total() const;
  void clear();

  VANTOR_KIT_BACKEND_OVERRIDES

 protected:
  void count(const char* op) const;

  Vantor::AbstractGraphicsApi& inner;

 private:
  mutable std::mutex sync;
  mutable std::map<std::string, int> counts;
};

}  // namespace vantor_kit

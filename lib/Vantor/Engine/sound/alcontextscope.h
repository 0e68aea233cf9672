#pragma once

namespace Vantor::Detail {

// Makes a context the calling thread's own for the lifetime of the scope and puts the thread's
// previous context back afterwards. The process-wide current context is never touched, so several
// devices can be driven from any thread. This stands in for the direct-context entry points, which
// the installed OpenAL does not have.
class AlContextScope final {
 public:
  explicit AlContextScope(void* context);
  ~AlContextScope();
  AlContextScope(const AlContextScope&)            = delete;
  AlContextScope& operator=(const AlContextScope&) = delete;

 private:
  void* previous = nullptr;
};

}  // namespace Vantor::Detail

/*
 * Runs a call and gives its outcome as text; exceptions outside the two caught kinds pass through
 * to the caller.
 */
#include "errorof.h"

#include "bink/videodecodingexception.h"

#include <stdexcept>

namespace BinkKit {

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Bink::VideoDecodingException& e) {
    return std::string("decoding exception: ") + e.what();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace BinkKit

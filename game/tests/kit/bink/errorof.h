#pragma once

#include <functional>
#include <string>

namespace BinkKit {

// What the call throws: "decoding exception: " and its text for a decoding error, the bare text
// of any other runtime error, "no error" when it returns.
std::string errorOf(const std::function<void()>& f);

}  // namespace BinkKit

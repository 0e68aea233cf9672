#pragma once
#include <skarda/script_errors.h>

#include <cstdint>
#include <string>

namespace skarda {
class DaedalusSymbol;

/// Every fault the virtual machine itself detects; the text says which.
class DaedalusVmException : public DaedalusScriptError {
 public:
  explicit DaedalusVmException(std::string&& message);
};

/// A native callable that does not fit the script's declaration of the function it stands for.
class DaedalusIllegalExternalDefinition : public DaedalusScriptError {
 public:
  DaedalusIllegalExternalDefinition(const DaedalusSymbol* sym, std::string&& message);

  const DaedalusSymbol* sym;
};

/// The native result type differs from the declared one. `sym` is the function.
class DaedalusIllegalExternalReturnType : public DaedalusIllegalExternalDefinition {
 public:
  DaedalusIllegalExternalReturnType(const DaedalusSymbol* sym, std::string&& provided);
};

/// A native parameter type differs from the declared one. `sym` is the parameter, and `number`
/// its position counted from 1.
class DaedalusIllegalExternalParameter : public DaedalusIllegalExternalDefinition {
 public:
  DaedalusIllegalExternalParameter(const DaedalusSymbol* sym, std::string&& provided, std::uint8_t number);
};
}  // namespace skarda

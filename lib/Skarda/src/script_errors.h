#pragma once
#include <skarda/errors.h>
#include <skarda/script_types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <typeinfo>

namespace skarda {
class DaedalusSymbol;

/// The name messages give a native type: the platform's type name with one leading '*' removed
/// (on g++ the mangled form, such as "N6skarda4INpcE").
std::string daedalus_native_type_name(const std::type_info& type);

/// Base of every error of the script layer.
class DaedalusScriptError : public Error {
 public:
  explicit DaedalusScriptError(std::string&& message);
};

class DaedalusSymbolNotFound : public DaedalusScriptError {
 public:
  explicit DaedalusSymbolNotFound(std::string&& name);

  const std::string name;
};

class DaedalusMemberRegistrationError : public DaedalusScriptError {
 public:
  DaedalusMemberRegistrationError(const DaedalusSymbol* sym, std::string&& reason);

  const DaedalusSymbol* const sym;
};

class DaedalusInvalidRegistrationDataType : public DaedalusMemberRegistrationError {
 public:
  DaedalusInvalidRegistrationDataType(const DaedalusSymbol* sym, std::string&& given);

  const std::string given;
};

class DaedalusIllegalAccess : public DaedalusScriptError {
 public:
  explicit DaedalusIllegalAccess(std::string&& message);
};

class DaedalusIllegalTypeAccess : public DaedalusIllegalAccess {
 public:
  DaedalusIllegalTypeAccess(const DaedalusSymbol* sym, DaedalusDataType expected);

  const DaedalusSymbol* const sym;
  const DaedalusDataType expected;
};

class DaedalusIllegalIndexAccess : public DaedalusIllegalAccess {
 public:
  DaedalusIllegalIndexAccess(const DaedalusSymbol* sym, std::size_t index);

  const DaedalusSymbol* const sym;
  const std::size_t index;
};

class DaedalusIllegalConstAccess : public DaedalusIllegalAccess {
 public:
  explicit DaedalusIllegalConstAccess(const DaedalusSymbol* sym);

  const DaedalusSymbol* const sym;
};

/// A member used with an instance of another class. Raised for opaque instances, which all share
/// one native type, so the type test alone cannot tell their classes apart.
class DaedalusIllegalInstanceAccess : public DaedalusIllegalAccess {
 public:
  DaedalusIllegalInstanceAccess(const DaedalusSymbol* sym, std::uint32_t expected_parent);

  const DaedalusSymbol* const sym;
  const std::uint32_t expected_parent;
};

class DaedalusIllegalContextType : public DaedalusIllegalAccess {
 public:
  DaedalusIllegalContextType(const DaedalusSymbol* sym, const std::type_info& context_type);

  const DaedalusSymbol* const sym;
  const std::type_info& context_type;
};

class DaedalusNoContextError : public DaedalusIllegalAccess {
 public:
  explicit DaedalusNoContextError(const DaedalusSymbol* sym);

  const DaedalusSymbol* const sym;
};

class DaedalusUnboundMemberAccess : public DaedalusIllegalAccess {
 public:
  explicit DaedalusUnboundMemberAccess(const DaedalusSymbol* sym);

  const DaedalusSymbol* const sym;
};
}  // namespace skarda

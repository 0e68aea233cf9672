#pragma once

#include <skarda_kit/script_builder.h>

#include <cstddef>
#include <string>
#include <vector>

namespace game_kit {

// One external as a script declares it.
struct ExternalDecl {
  std::string name;
  skarda::DaedalusDataType result;
  skarda_kit::ScriptBuilder::Parameters params;
};

// The externals every machine gets, declared with the signatures the game's scripts use.
const std::vector<ExternalDecl>& commonExternals();

// Declares an external and a function "CALL_" + name that only calls it: push the arguments,
// run the function through `unsafe_call`, pop the result.
void declareCalledExternal(skarda_kit::ScriptBuilder& s, const ExternalDecl& e);

// A script that declares every common external (or those given) with a caller for each.
skarda_kit::ScriptBuilder externalsScript(const std::vector<ExternalDecl>& externals = commonExternals());

class GameFolder;

// The six side scripts the definition tables read, each a marker script named after its file, in
// the compiled-scripts folder; `skip` leaves one out.
void addSideScripts(GameFolder& folder, const std::string& skip = {});

// A compiled script holding the string constant MARKER with the given text, to tell which of
// several files was read.
std::vector<std::byte> markerScript(const std::string& marker);

}  // namespace game_kit

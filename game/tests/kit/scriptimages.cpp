/*
 * Builds script images out of tables: external functions with a callable wrapper for each, and
 * tiny scripts that one string constant tells apart. externalsScript passes each declaration to
 * declareCalledExternal and returns the builder unbuilt, so a caller can add more symbols and code
 * to it. addSideScripts stores the images from markerScript in a game folder, under the path for
 * compiled scripts.
 */
#include "scriptimages.h"

#include "gamefolder.h"

namespace game_kit {

using Type = skarda::DaedalusDataType;

// Each row holds the name, the result type and the parameters in call order. The list is built on
// the first call and lives until the program ends, so the returned reference stays valid and can
// serve as a default argument.
const std::vector<ExternalDecl>& commonExternals() {
  static const std::vector<ExternalDecl> list = {
      {"CONCATSTRINGS", Type::STRING, {{"A", Type::STRING}, {"B", Type::STRING}}},
      {"INTTOSTRING", Type::STRING, {{"X", Type::INT}}},
      {"FLOATTOSTRING", Type::STRING, {{"X", Type::FLOAT}}},
      {"INTTOFLOAT", Type::FLOAT, {{"X", Type::INT}}},
      {"FLOATTOINT", Type::INT, {{"X", Type::FLOAT}}},
      {"HLP_STRCMP", Type::INT, {{"A", Type::STRING}, {"B", Type::STRING}}},
      {"HLP_RANDOM", Type::INT, {{"MAX", Type::INT}}},
      {"INTRODUCECHAPTER",
       Type::VOID,
       {{"TITEL", Type::STRING},
        {"UNTERTITEL", Type::STRING},
        {"TEXTURE", Type::STRING},
        {"SOUND", Type::STRING},
        {"WAITTIME", Type::INT}}},
      {"PLAYVIDEO", Type::INT, {{"FILENAME", Type::STRING}}},
      {"PLAYVIDEOEX",
       Type::INT,
       {{"FILENAME", Type::STRING}, {"SCREENBLEND", Type::INT}, {"EXITSESSION", Type::INT}}},
      {"PRINTSCREEN",
       Type::INT,
       {{"MSG", Type::STRING},
        {"POSX", Type::INT},
        {"POSY", Type::INT},
        {"FONT", Type::STRING},
        {"TIMESEC", Type::INT}}},
      {"PRINTDIALOG",
       Type::INT,
       {{"DIALOGNR", Type::INT},
        {"MSG", Type::STRING},
        {"POSX", Type::INT},
        {"POSY", Type::INT},
        {"FONT", Type::STRING},
        {"TIMESEC", Type::INT}}},
      {"PRINT", Type::VOID, {{"MSG", Type::STRING}}},
      {"DOC_CREATE", Type::INT, {}},
      {"DOC_CREATEMAP", Type::INT, {}},
      {"DOC_SETPAGE",
       Type::VOID,
       {{"HANDLE", Type::INT}, {"PAGE", Type::INT}, {"TEXTURE", Type::STRING}, {"SCALE", Type::INT}}},
      {"DOC_SETPAGES", Type::VOID, {{"HANDLE", Type::INT}, {"PAGES", Type::INT}}},
      {"DOC_PRINTLINE", Type::VOID, {{"HANDLE", Type::INT}, {"PAGE", Type::INT}, {"TEXT", Type::STRING}}},
      {"DOC_PRINTLINES", Type::VOID, {{"HANDLE", Type::INT}, {"PAGE", Type::INT}, {"TEXT", Type::STRING}}},
      {"DOC_SETMARGINS",
       Type::VOID,
       {{"HANDLE", Type::INT},
        {"PAGE", Type::INT},
        {"LEFT", Type::INT},
        {"TOP", Type::INT},
        {"RIGHT", Type::INT},
        {"BOTTOM", Type::INT},
        {"MUL", Type::INT}}},
      {"DOC_SETFONT", Type::VOID, {{"HANDLE", Type::INT}, {"PAGE", Type::INT}, {"FONT", Type::STRING}}},
      {"DOC_SETLEVEL", Type::VOID, {{"HANDLE", Type::INT}, {"LEVEL", Type::STRING}}},
      {"DOC_SETLEVELCOORDS",
       Type::VOID,
       {{"HANDLE", Type::INT},
        {"LEFT", Type::INT},
        {"TOP", Type::INT},
        {"RIGHT", Type::INT},
        {"BOTTOM", Type::INT}}},
      {"DOC_SHOW", Type::VOID, {{"HANDLE", Type::INT}}},
      {"EXITGAME", Type::VOID, {}},
      {"PRINTDEBUG", Type::VOID, {{"S", Type::STRING}}},
      {"PRINTDEBUGCH", Type::VOID, {{"CH", Type::INT}, {"S", Type::STRING}}},
      {"PRINTDEBUGINST", Type::VOID, {{"S", Type::STRING}}},
      {"PRINTDEBUGINSTCH", Type::VOID, {{"CH", Type::INT}, {"S", Type::STRING}}},
  };
  return list;
}

// Adds two symbols with the same signature: PRINT, for example, gives the external PRINT and the
// function CALL_PRINT, both taking one string and returning nothing.
void declareCalledExternal(skarda_kit::ScriptBuilder& s, const ExternalDecl& e) {
  s.external(e.name, e.result, e.params);
  // The caller declares the same parameters so its frame starts below the arguments; its body leaves
  // them on the stack for the external instead of storing them.
  s.function("CALL_" + e.name, e.result, e.params);
  // The whole body is the call, which takes the waiting arguments, and the return, which leaves a
  // result on the stack for whoever ran the wrapper.
  s.code().label("CALL_" + e.name).be(e.name).op(skarda::DaedalusOpcode::RSR);
}

// Names in the list must differ, since a repeated one would declare its symbols and its CALL_
// label twice.
skarda_kit::ScriptBuilder externalsScript(const std::vector<ExternalDecl>& externals) {
  skarda_kit::ScriptBuilder s;
  for (const ExternalDecl& e : externals) declareCalledExternal(s, e);
  return s;
}

std::vector<std::byte> markerScript(const std::string& marker) {
  skarda_kit::ScriptBuilder s;
  s.string_const("MARKER", {marker});
  return s.build();
}

void addSideScripts(GameFolder& folder, const std::string& skip) {
  for (const char* name :
       {"Fight.dat", "Camera.dat", "Sfx.dat", "ParticleFx.dat", "VisualFx.dat", "Music.dat"}) {
    // The match is exact, case included: "Sfx.dat" leaves that file out, while "SFX.DAT" leaves
    // out nothing.
    if (name == skip) continue;
    // The file name doubles as the marker, so the script in Music.dat holds MARKER = "Music.dat".
    const std::vector<std::byte> bytes = markerScript(name);
    // The view is given its length because the image is binary and can contain zero bytes, which
    // would end a C string early.
    folder.file(std::string("_work/Data/Scripts/_compiled/") + name,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
}

}  // namespace game_kit

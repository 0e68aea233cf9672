#include "demoscripts.h"

#include <game_kit/gamescripts.h>
#include <skarda_kit/addon_classes.h>
#include <skarda_kit/cutscene_writer.h>
#include <skarda_kit/script_builder.h>

#include <bit>
#include <cstdint>
#include <variant>

namespace demo {
namespace {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

// One member store of an initialiser: "CLASS.MEMBER"[index] = value.
struct Store {
  std::string member;
  std::variant<std::int32_t, float, std::string> value;
  std::uint8_t index = 0;
};

// Declares `name` as an instance of `parent` and writes its initialiser. String values become the
// nameless constants a compiler makes of literals.
class Initialisers {
 public:
  explicit Initialisers(skarda_kit::ScriptBuilder& s) : s(s) {}

  void instance(const std::string& name, const std::string& cls, const std::vector<Store>& stores) {
    s.instance(name, cls, name);
    auto& code = s.code();
    code.label(name);
    for (const Store& st : stores) {
      const std::string member = cls + "." + st.member;
      Op move                  = Op::MOVI;
      if (const auto* i = std::get_if<std::int32_t>(&st.value)) {
        code.pushi(*i);
      } else if (const auto* f = std::get_if<float>(&st.value)) {
        code.pushi(std::bit_cast<std::int32_t>(*f));
        move = Op::MOVF;
      } else {
        const std::string literal = skarda_kit::ScriptBuilder::generated(std::to_string(10000 + literals++));
        s.string_const(literal, {std::get<std::string>(st.value)});
        code.pushv(literal);
        move = Op::MOVS;
      }
      if (st.index == 0)
        code.pushv(member);
      else
        code.pushvv(member, st.index);
      code.op(move);
    }
    code.op(Op::RSR);
  }

 private:
  skarda_kit::ScriptBuilder& s;
  int literals = 0;
};

skarda_kit::ScriptBuilder withClasses(std::initializer_list<const char*> classes) {
  skarda_kit::ScriptBuilder s;
  for (const char* c : classes) skarda_kit::declare_addon_class(s, skarda_kit::addon_class(c));
  return s;
}

}  // namespace

std::vector<std::byte> gameScriptFile() {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  Initialisers init(s);
  init.instance("PC_HERO", "C_NPC",
                {{"NAME", std::string("Hero")},
                 {"ID", 0},
                 {"LEVEL", 1},
                 {"GUILD", 1},
                 {"VOICE", 15},
                 {"ATTRIBUTE", 40, 0},
                 {"ATTRIBUTE", 40, 1},
                 {"ATTRIBUTE", 10, 4},
                 {"WP", std::string("WP_DEMO_START")}});
  init.instance("ITFO_APPLE", "C_ITEM",
                {{"NAME", std::string("Apple")}, {"VALUE", 8}, {"VISUAL", std::string("ITFO_APPLE.3DS")}});
  // The world's start-up and init functions, empty for now.
  for (const char* f : {"STARTUP_NEWWORLD", "INIT_NEWWORLD"}) {
    s.function(f);
    s.code().label(f).op(Op::RSR);
  }
  return s.build();
}

std::vector<std::byte> menuScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"C_MENU", "C_MENU_ITEM"});
  Initialisers init(s);
  init.instance("MENU_MAIN", "C_MENU",
                {{"BACKPIC", std::string("DEMO_MENU.TGA")},
                 {"MUSICTHEME", std::string("DEMO_THEME")},
                 {"DIMX", 8192},
                 {"DIMY", 8192},
                 {"ITEMS", std::string("MENUITEM_MAIN_TITLE"), 0},
                 {"ITEMS", std::string("MENUITEM_MAIN_START"), 1},
                 {"ITEMS", std::string("MENUITEM_MAIN_EXIT"), 2}});
  struct Item {
    const char* name;
    const char* text;
    int posY;
  };
  for (const Item& it :
       {Item{"MENUITEM_MAIN_TITLE", "Brisveldan", 1000}, Item{"MENUITEM_MAIN_START", "New game", 3000},
        Item{"MENUITEM_MAIN_EXIT", "Leave", 4000}})
    init.instance(it.name, "C_MENU_ITEM",
                  {{"FONTNAME", std::string("FONT_OLD_20_WHITE.TGA")},
                   {"TEXT", std::string(it.text), 0},
                   {"POSX", 1000},
                   {"POSY", it.posY},
                   {"DIMX", 6000},
                   {"DIMY", 750}});
  return s.build();
}

std::vector<std::byte> fightScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"C_FIGHTAI"});
  s.int_const("MAX_FIGHTAI", {2});
  Initialisers init(s);
  // Id 1: attack when in range, run to the enemy when not.
  init.instance("FA_MY_W_COMBO_1", "C_FIGHTAI", {{"MOVE", 2, 0}, {"MOVE", 1, 1}});
  init.instance("FA_MY_W_RUNTO_1", "C_FIGHTAI", {{"MOVE", 1, 0}});
  return s.build();
}

std::vector<std::byte> cameraScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"CCAMSYS"});
  Initialisers init(s);
  struct Mode {
    const char* name;
    float range;
    float elevation;
  };
  for (const Mode& m : {Mode{"CAMMODNORMAL", 3.f, 30.f}, Mode{"CAMMODDIALOG", 2.f, 10.f},
                        Mode{"CAMMODFIRSTPERSON", 0.1f, 0.f}, Mode{"CAMMODDEATH", 4.f, 60.f}})
    init.instance(m.name, "CCAMSYS",
                  {{"BESTRANGE", m.range},
                   {"MINRANGE", m.range / 2},
                   {"MAXRANGE", m.range * 2},
                   {"BESTELEVATION", m.elevation},
                   {"MAXELEVATION", 89.f},
                   {"VELOTRANS", 40.f},
                   {"VELOROT", 2.f},
                   {"TRANSLATE", 1},
                   {"ROTATE", 1},
                   {"COLLISION", 1}});
  return s.build();
}

std::vector<std::byte> sfxScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"C_SFX"});
  Initialisers init(s);
  init.instance("DEMO_WIND", "C_SFX", {{"FILE", std::string("DEMO_WIND.WAV")}, {"VOL", 90}, {"LOOP", 1}});
  init.instance("DEMO_STEP", "C_SFX", {{"FILE", std::string("DEMO_STEP.WAV")}, {"VOL", 127}});
  init.instance("MENU_CLICK", "C_SFX", {{"FILE", std::string("DEMO_CLICK.WAV")}, {"VOL", 100}});
  return s.build();
}

std::vector<std::byte> particleFxScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"C_PARTICLEFX"});
  Initialisers init(s);
  init.instance("PFX_DEMO_DUST", "C_PARTICLEFX",
                {{"PPSVALUE", 20.f},
                 {"PPSISLOOPING", 1},
                 {"PPSFPS", 25.f},
                 {"VISNAME_S", std::string("DEMO_FLOOR.TGA")}});
  return s.build();
}

std::vector<std::byte> visualFxScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"CFX_BASE"});
  Initialisers init(s);
  init.instance(
      "SPELLFX_LIGHT", "CFX_BASE",
      {{"VISNAME_S", std::string("PFX_DEMO_DUST")}, {"VISALPHA", 1.f}, {"EMFXCREATE_S", std::string("")}});
  return s.build();
}

std::vector<std::byte> musicScriptFile(const std::string& themeFile) {
  skarda_kit::ScriptBuilder s = withClasses({"C_MUSICTHEME"});
  Initialisers init(s);
  init.instance("DEMO_THEME", "C_MUSICTHEME",
                {{"FILE", themeFile}, {"VOL", 0.8f}, {"LOOP", 1}, {"TRANSTYPE", 1}, {"TRANSSUBTYPE", 2}});
  return s.build();
}

std::vector<std::byte> dialogueLibrary() {
  std::vector<skarda_kit::ArchiveObjectNode> lines = {skarda_kit::line_object(10, kDialogueLine, false)};
  return skarda_kit::one_object_document(skarda_kit::ArchiveEncoding::BINARY,
                                         skarda_kit::library_object(1, std::move(lines)))
      .write();
}

}  // namespace demo

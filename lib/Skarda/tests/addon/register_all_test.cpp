// Registration of every instance class in one call: which classes, in which order, and where the
// first failure leaves the script.
#include <skarda/addon/script_classes.h>
#include <skarda/script.h>
#include <skarda_kit/addon_classes.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/script_builder.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
using skarda::DaedalusScript;
using skarda::DaedalusSymbol;
using skarda::LogLevel;
using skarda_kit::AddonClass;
using skarda_kit::LogCapture;
using skarda_kit::ScriptBuilder;

// The order the game binds its scripts in.
const std::vector<std::pair<std::string, std::string>> order = {
    {"C_GILVALUES", "IGuildValues"},
    {"C_NPC", "INpc"},
    {"C_MISSION", "IMission"},
    {"C_ITEM", "IItem"},
    {"C_FOCUS", "IFocus"},
    {"C_INFO", "IInfo"},
    {"C_ITEMREACT", "IItemReact"},
    {"C_SPELL", "ISpell"},
    {"C_SVM", "ISvm"},
    {"C_MENU", "IMenu"},
    {"C_MENU_ITEM", "IMenuItem"},
    {"CCAMSYS", "ICamera"},
    {"C_MUSICSYS_CFG", "IMusicSystem"},
    {"C_MUSICTHEME", "IMusicTheme"},
    {"C_MUSICJINGLE", "IMusicJingle"},
    {"C_PARTICLEFX", "IParticleEffect"},
    {"CFX_BASE", "IEffectBase"},
    {"C_PARTICLEFXEMITKEY", "IParticleEffectEmitKey"},
    {"C_FIGHTAI", "IFightAi"},
    {"C_SFX", "ISoundEffect"},
    {"C_SNDSYS_CFG", "ISoundSystem"},
};

// Builds the exact DEBUG text expected for one class, so `line({"C_NPC", "INpc"})` gives
// `Registering script class "C_NPC" as skarda::INpc`. The tests compare whole strings, so a change
// to the logged wording has to be made here too.
std::string line(const std::pair<std::string, std::string>& c) {
  return "Registering script class \"" + c.first + "\" as skarda::" + c.second;
}

/// Every class of the kit, declared in the reverse of the binding order so that the order cannot
/// come from the file. `options_for` may change single classes.
DaedalusScript all_classes(const std::string& changed                   = {},
                           const skarda_kit::AddonClassOptions& options = {}) {
  ScriptBuilder s;
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    skarda_kit::declare_addon_class(s, skarda_kit::addon_class(it->first),
                                    it->first == changed ? options : skarda_kit::AddonClassOptions{});
  return s.load();
}

// Counts the member symbols of `cls` that carry a registered type, which is how a bound member is
// told from a merely declared one. The dot added to the prefix matters: without it, C_MENU would
// also count the members of C_MENU_ITEM.
std::size_t bound_members_of(const DaedalusScript& script, const std::string& cls) {
  std::size_t n = 0;
  for (const DaedalusSymbol& sym : script.symbols())
    if (sym.is_member() && sym.registered_type() != nullptr && sym.name().starts_with(cls + ".")) ++n;
  return n;
}

TEST(RegisterAll, BindsEveryDeclaredClassInOrder) {
  DaedalusScript script = all_classes();
  LogCapture log;
  skarda::register_all_script_classes(script);

  std::vector<std::string> expected;
  for (const auto& c : order) expected.push_back(line(c));
  EXPECT_EQ(log.texts(LogLevel::DEBUG, "Daedalus"), expected);
  // The filtered texts above would hide a line of another level or logger; comparing the total
  // count shows there was none.
  EXPECT_EQ(log.entries().size(), expected.size());
  // Walks the kit's table rather than `order`, so a class the kit has but the run skipped shows up
  // as zero bound members.
  for (const AddonClass& cls : skarda_kit::addon_classes())
    EXPECT_EQ(bound_members_of(script, cls.name), cls.members.size()) << cls.name;
}

// A class that is absent is passed over without a log line or an exception, unlike a direct
// `register_` call. The variable C_NPC_ID begins like a class name but must not be taken for one.
TEST(RegisterAll, ScriptWithoutInstanceClassesIsLeftAlone) {
  ScriptBuilder s;
  s.class_("C_OTHER");
  s.member("C_OTHER", "ID", skarda::DaedalusDataType::INT);
  s.int_var("C_NPC_ID");
  DaedalusScript script = s.load();
  LogCapture log;
  skarda::register_all_script_classes(script);
  EXPECT_TRUE(log.entries().empty());
  for (const DaedalusSymbol& sym : script.symbols()) EXPECT_EQ(sym.registered_type(), nullptr) << sym.name();
}

// With one class declared, the other twenty are skipped and only one line is logged.
TEST(RegisterAll, FightAiAloneIsBoundToItsRecord) {
  ScriptBuilder s;
  skarda_kit::declare_addon_class(s, skarda_kit::addon_class("C_FIGHTAI"));
  DaedalusScript script = s.load();
  LogCapture log;
  skarda::register_all_script_classes(script);
  EXPECT_EQ(log.texts(LogLevel::DEBUG, "Daedalus"),
            std::vector<std::string>{line({"C_FIGHTAI", "IFightAi"})});
  const DaedalusSymbol* move = script.find_symbol_by_name("C_FIGHTAI.MOVE");
  ASSERT_NE(move->registered_type(), nullptr);
  EXPECT_EQ(*move->registered_type(), typeid(skarda::IFightAi));
}

TEST(RegisterAll, FirstFailureEndsTheRun) {
  skarda_kit::AddonClassOptions without_nr;
  without_nr.omit       = {"NR"};
  DaedalusScript script = all_classes("C_INFO", without_nr);
  LogCapture log;
  try {
    skarda::register_all_script_classes(script);
    FAIL() << "registered a class without a required member";
  } catch (const skarda::DaedalusSymbolNotFound& e) {
    EXPECT_EQ(e.name, "C_INFO.NR");
  }

  // C_INFO is the sixth class: the five before it are done, it keeps its first member, and no
  // later class was started.
  std::vector<std::string> expected;
  // Six lines for five finished classes: a class is announced before its members are bound, so the
  // failing one is in the log as well.
  for (std::size_t i = 0; i < 6; ++i) expected.push_back(line(order[i]));
  EXPECT_EQ(log.texts(LogLevel::DEBUG, "Daedalus"), expected);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string& cls = order[i].first;
    const std::size_t all  = skarda_kit::addon_class(cls).members.size();
    // Classes 0 to 4 have all members. C_INFO, at index 5, has one, because NPC was bound before
    // the lookup of NR threw. The rest have none.
    const std::size_t want = i < 5 ? all : i == 5 ? 1 : 0;
    EXPECT_EQ(bound_members_of(script, cls), want) << cls;
  }
}
}  // namespace

// Registration of single classes: optional groups, counts and kinds that differ from the game's,
// the one DEBUG line, and where a failure leaves the binding.
#include <skarda/addon/script_classes.h>
#include <skarda/script.h>
#include <skarda_kit/addon_classes.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/script_builder.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusScript;
using skarda::DaedalusSymbol;
using skarda::LogLevel;
using skarda_kit::AddonClassOptions;
using skarda_kit::LogCapture;
using skarda_kit::ScriptBuilder;

using Register = void (*)(DaedalusScript&);

// Maps a script class name to its registration function and to the type its symbols must carry
// afterwards. The table is built on the first call and shared by the tests. Look-ups use `at`, so
// a class missing here throws instead of yielding a null function.
const std::map<std::string, std::pair<Register, const std::type_info*>>& registrars() {
  static const std::map<std::string, std::pair<Register, const std::type_info*>> r = {
      {"C_NPC", {&skarda::INpc::register_, &typeid(skarda::INpc)}},
      {"C_ITEM", {&skarda::IItem::register_, &typeid(skarda::IItem)}},
      {"C_INFO", {&skarda::IInfo::register_, &typeid(skarda::IInfo)}},
      {"C_MISSION", {&skarda::IMission::register_, &typeid(skarda::IMission)}},
      {"C_ITEMREACT", {&skarda::IItemReact::register_, &typeid(skarda::IItemReact)}},
      {"C_FOCUS", {&skarda::IFocus::register_, &typeid(skarda::IFocus)}},
      {"C_SPELL", {&skarda::ISpell::register_, &typeid(skarda::ISpell)}},
      {"C_FIGHTAI", {&skarda::IFightAi::register_, &typeid(skarda::IFightAi)}},
      {"C_GILVALUES", {&skarda::IGuildValues::register_, &typeid(skarda::IGuildValues)}},
      {"CFX_BASE", {&skarda::IEffectBase::register_, &typeid(skarda::IEffectBase)}},
      {"C_PARTICLEFX", {&skarda::IParticleEffect::register_, &typeid(skarda::IParticleEffect)}},
      {"C_PARTICLEFXEMITKEY",
       {&skarda::IParticleEffectEmitKey::register_, &typeid(skarda::IParticleEffectEmitKey)}},
      {"C_SFX", {&skarda::ISoundEffect::register_, &typeid(skarda::ISoundEffect)}},
      {"C_SNDSYS_CFG", {&skarda::ISoundSystem::register_, &typeid(skarda::ISoundSystem)}},
      {"C_MUSICSYS_CFG", {&skarda::IMusicSystem::register_, &typeid(skarda::IMusicSystem)}},
      {"C_MUSICTHEME", {&skarda::IMusicTheme::register_, &typeid(skarda::IMusicTheme)}},
      {"C_MUSICJINGLE", {&skarda::IMusicJingle::register_, &typeid(skarda::IMusicJingle)}},
      {"CCAMSYS", {&skarda::ICamera::register_, &typeid(skarda::ICamera)}},
      {"C_MENU", {&skarda::IMenu::register_, &typeid(skarda::IMenu)}},
      {"C_MENU_ITEM", {&skarda::IMenuItem::register_, &typeid(skarda::IMenuItem)}},
      {"C_SVM", {&skarda::ISvm::register_, &typeid(skarda::ISvm)}},
  };
  return r;
}

/// Full names of the members of `cls` that are bound, in table order.
std::vector<std::string> bound_members(const DaedalusScript& script, const std::string& cls) {
  // Unbound members are left out, so the size of the result is the number of bound members. The
  // dot in the prefix keeps C_PARTICLEFX from collecting the members of C_PARTICLEFXEMITKEY.
  std::vector<std::string> names;
  for (const DaedalusSymbol& sym : script.symbols())
    if (sym.is_member() && sym.registered_type() != nullptr && sym.name().starts_with(cls + "."))
      names.push_back(sym.name());
  return names;
}

// How a registration ended: without an exception, or with one of the three errors the test
// catches. An exception of another type is not translated and fails the test by leaving its body.
enum class Outcome { bound, not_found, registration_error, data_type_error };

// One variation of a declared class and the state expected after registering it. The members after
// `bound` have defaults, so a case that succeeds needs only its label, class, options and count.
struct GroupCase {
  // Becomes the last part of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* label;
  const char* cls;
  AddonClassOptions options;
  // Members bound when the call ends, whether it returned or threw. After a failure this is the
  // number that came before the failing member, since those stay bound.
  std::size_t bound;
  Outcome outcome                  = Outcome::bound;
  std::string failing              = {};  // the member the error names
  std::vector<std::string> unbound = {};  // declared, but must stay unbound
};

// GoogleTest finds this by argument lookup and prints the label for a parameter instead of a dump
// of its bytes.
void PrintTo(const GroupCase& c, std::ostream* os) {
  *os << c.label;
}

// Its instantiation is named `Cases/Registration`, so the plain `TEST(Registration, ...)` tests
// further down form a suite of their own and take no parameter.
class Registration : public ::testing::TestWithParam<GroupCase> {};

// Declares one class with the options of the case, registers it alone and turns the result into an
// `Outcome`. What was bound, the type of the class symbol and the log are then checked on the
// failing paths as well as on success.
TEST_P(Registration, BindsWhatTheScriptDeclares) {
  const GroupCase& c = GetParam();
  ScriptBuilder s;
  skarda_kit::declare_addon_class(s, skarda_kit::addon_class(c.cls), c.options);
  DaedalusScript script        = s.load();
  const auto [register_, type] = registrars().at(c.cls);

  LogCapture log;
  std::optional<Outcome> got;
  std::string message;
  try {
    register_(script);
    got = Outcome::bound;
  } catch (const skarda::DaedalusSymbolNotFound& e) {
    // Handlers are tried from top to bottom, and one for a base class would also take a derived
    // error listed below it. Keep the more specific error first when adding a kind.
    got     = Outcome::not_found;
    message = e.name;
  } catch (const skarda::DaedalusInvalidRegistrationDataType& e) {
    got     = Outcome::data_type_error;
    // Joins the member and the expected type, as in `C_NPC.ID int` when the script declares ID as
    // a float. The case table spells its `failing` text the same way.
    message = e.sym->name() + " " + e.given;
  } catch (const skarda::DaedalusMemberRegistrationError& e) {
    got     = Outcome::registration_error;
    message = e.sym->name();
  }
  // Stops here on a wrong outcome, as the checks below would only add noise. The message names the
  // member that caused it.
  ASSERT_EQ(got, c.outcome) << message;
  if (c.outcome == Outcome::not_found) {
    EXPECT_EQ(message, c.failing);
  } else if (c.outcome != Outcome::bound) {
    // Only the beginning is compared, so the type text may go on after the word given in the case.
    EXPECT_TRUE(message.starts_with(c.failing)) << message;
  }

  EXPECT_EQ(bound_members(script, c.cls).size(), c.bound);
  for (const std::string& name : c.unbound) {
    // The symbol must exist: a name misspelt in the case table would otherwise be dereferenced as
    // null.
    const DaedalusSymbol* sym = script.find_symbol_by_name(name);
    ASSERT_NE(sym, nullptr) << name;
    EXPECT_EQ(sym->registered_type(), nullptr) << name;
  }
  // Once a member was looked at, the class is bound to the record, even when that member failed.
  if (c.bound > 0 || c.outcome == Outcome::data_type_error) {
    // Cases with nothing bound are left out unless the type was wrong. MembersWithoutClass is
    // among them, and it has no class symbol that could be looked up.
    const DaedalusSymbol* cls = script.find_symbol_by_name(c.cls);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->registered_type(), type);
  }
  // The registration line and nothing else, also on failure.
  ASSERT_EQ(log.entries().size(), 1U);
  // The size assertion above ends the test on an empty log, so index 0 exists here.
  EXPECT_EQ(log.entries()[0].level, LogLevel::DEBUG);
  EXPECT_EQ(log.entries()[0].name, "Daedalus");
}

// Leaves out single members, whole optional groups, or both. Naming HITCHANCE as a member drops
// only that one and keeps the two that follow it declared; naming it as a group drops all three.
AddonClassOptions omit(std::set<std::string, std::less<>> members,
                       std::set<std::string, std::less<>> groups = {}) {
  AddonClassOptions o;
  o.omit        = std::move(members);
  o.omit_groups = std::move(groups);
  return o;
}
// Changes the element count of one member; the others keep the count of the kit's table.
AddonClassOptions count(const std::string& member, std::uint32_t n) {
  AddonClassOptions o;
  o.counts[member] = n;
  return o;
}
// Changes the declared type of one member. A case that needs two changes fills its options in a
// lambda instead.
AddonClassOptions type(const std::string& member, DaedalusDataType t) {
  AddonClassOptions o;
  o.types[member] = t;
  return o;
}

// The counts follow from the full member tables. C_NPC has 32 members: without the three of the
// HITCHANCE group 29 remain, and without EFFECT as well 28. A group is entered by its first
// member, so once HITCHANCE is there a missing NOFOCUS is an error after 30, while a missing
// HITCHANCE skips the group. Fewer elements than the native array are accepted, more are refused:
// 150 menu items bind, 151 fail after the nine members before ITEMS.
INSTANTIATE_TEST_SUITE_P(
    Cases, Registration,
    ::testing::Values(
        GroupCase{"NpcWithoutHitchanceGroup", "C_NPC", omit({}, {"HITCHANCE"}), 29},
        GroupCase{"NpcWithoutAnyGroup", "C_NPC", omit({}, {"HITCHANCE", "EFFECT"}), 28},
        GroupCase{"NpcGroupWithoutLastMember", "C_NPC", omit({"NOFOCUS"}), 30, Outcome::not_found, "C_NPC.NOFOCUS",
                  {"C_NPC.EFFECT"}},
        GroupCase{"NpcWithoutGroupStart", "C_NPC", omit({"HITCHANCE"}), 29, Outcome::bound, "",
                  {"C_NPC.BODYSTATEINTERRUPTABLEOVERRIDE", "C_NPC.NOFOCUS"}},
        GroupCase{"NpcShortAttributes", "C_NPC", count("ATTRIBUTE", 6), 32},
        GroupCase{"NpcTooManyAttributes", "C_NPC", count("ATTRIBUTE", 9), 5, Outcome::registration_error,
                  "C_NPC.ATTRIBUTE"},
        GroupCase{"NpcWithoutRequiredMember", "C_NPC", omit({"GUILD"}), 9, Outcome::not_found, "C_NPC.GUILD"},
        GroupCase{"NpcFloatWhereInt", "C_NPC", type("ID", DaedalusDataType::FLOAT), 0, Outcome::data_type_error,
                  "C_NPC.ID int"},
        GroupCase{"NpcFunctionWhereInt", "C_NPC", type("DAILY_ROUTINE", DaedalusDataType::FUNCTION), 32},
        GroupCase{"NpcIntWhereString", "C_NPC", type("SLOT", DaedalusDataType::INT), 2, Outcome::data_type_error,
                  "C_NPC.SLOT string"},
        GroupCase{"ItemWithoutInventoryGroup", "C_ITEM", omit({}, {"INV_ZBIAS"}), 39, Outcome::bound, "",
                  {}},
        GroupCase{"ItemWithoutInventoryGroupOrEffect", "C_ITEM", omit({}, {"INV_ZBIAS", "EFFECT"}), 38},
        GroupCase{"ItemWithInventoryGroupOnly", "C_ITEM", omit({}, {"EFFECT"}), 43},
        GroupCase{"GuildValuesWithoutFightRangeG", "C_GILVALUES", omit({}, {"FIGHT_RANGE_G"}), 30},
        GroupCase{"FightAiTooManyMoves", "C_FIGHTAI", count("MOVE", 7), 0, Outcome::registration_error,
                  "C_FIGHTAI.MOVE"},
        GroupCase{"FightAiMovesAsFunctions", "C_FIGHTAI", type("MOVE", DaedalusDataType::FUNCTION), 1},
        GroupCase{"ParticlesWithoutFlockGroup", "C_PARTICLEFX", omit({}, {"FLOCKMODE"}), 52},
        GroupCase{"ParticlesFlockGroupWithoutLast", "C_PARTICLEFX", omit({"M_BISAMBIENTPFX"}), 56,
                  Outcome::not_found, "C_PARTICLEFX.M_BISAMBIENTPFX"},
        GroupCase{"EffectWithoutCollisionPercent", "CFX_BASE", omit({}, {"EMFXCOLLDYNPERC_S"}), 45},
        GroupCase{"EffectThreeUserStrings", "CFX_BASE", count("USERSTRING", 3), 46},
        GroupCase{"EffectSixUserStrings", "CFX_BASE", count("USERSTRING", 6), 39, Outcome::registration_error,
                  "CFX_BASE.USERSTRING"},
        GroupCase{"MenuItemWithoutFramePosition", "C_MENU_ITEM", omit({}, {"FRAMEPOSX"}), 26},
        GroupCase{"MenuItemWithoutHideGroup", "C_MENU_ITEM", omit({}, {"HIDEIFOPTIONSECTIONSET"}), 25},
        GroupCase{"MenuItemHideGroupWithoutValue", "C_MENU_ITEM", omit({"HIDEONVALUE"}), 27, Outcome::not_found,
                  "C_MENU_ITEM.HIDEONVALUE"},
        GroupCase{"MenuAllItems", "C_MENU", count("ITEMS", 150), 13},
        GroupCase{"MenuOneItem", "C_MENU", count("ITEMS", 1), 13},
        GroupCase{"MenuTooManyItems", "C_MENU", count("ITEMS", 151), 9, Outcome::registration_error, "C_MENU.ITEMS"},
        GroupCase{"MenuFlagsAsFloat", "C_MENU", type("FLAGS", DaedalusDataType::FLOAT), 10,
                  Outcome::data_type_error, "C_MENU.FLAGS int"},
        GroupCase{"MusicThemeEnumsAsFunctions", "C_MUSICTHEME",
                  [] {
                    // Both enumeration fields are declared as functions. Function members are
                    // accepted where an int is expected, so all seven members bind.
                    AddonClassOptions o;
                    o.types["TRANSTYPE"]    = DaedalusDataType::FUNCTION;
                    o.types["TRANSSUBTYPE"] = DaedalusDataType::FUNCTION;
                    return o;
                  }(),
                  7},
        GroupCase{"VoiceWithoutItsLine", "C_SVM", omit({"SMALLTALK01"}), 0},
        GroupCase{"VoiceWithOtherLines", "C_SVM",
                  [] {
                    // Two further lines are declared beside SMALLTALK01. The record has a field
                    // for the first only, so the extra ones stay unbound without an error.
                    AddonClassOptions o;
                    o.extra = {{"SMALLTALK02", DaedalusDataType::STRING, 1, ""}, {"NOTNOW", DaedalusDataType::STRING, 1, ""}};
                    return o;
                  }(),
                  1, Outcome::bound, "", {"C_SVM.SMALLTALK02", "C_SVM.NOTNOW"}},
        GroupCase{"VoiceLineAsInt", "C_SVM", type("SMALLTALK01", DaedalusDataType::INT), 0, Outcome::data_type_error,
                  "C_SVM.SMALLTALK01 string"},
        GroupCase{"VoiceLineTwice", "C_SVM", count("SMALLTALK01", 2), 0, Outcome::registration_error,
                  "C_SVM.SMALLTALK01"},
        GroupCase{"MembersWithoutClass", "C_SPELL",
                  [] {
                    // The members are declared but the class symbol they belong to is not. The
                    // first member is therefore found by name and then refused for want of a
                    // class, which is a registration error and not a failed lookup.
                    AddonClassOptions o;
                    o.class_symbol = false;
                    return o;
                  }(),
                  0, Outcome::registration_error, "C_SPELL.TIME_PER_MANA"}),
    [](const auto& info) { return std::string(info.param.label); });

// Runs each class of the kit against a script that declares none of them. The script is loaded
// anew for each class, so nothing a previous registration did can carry over.
TEST(Registration, ScriptWithoutTheClassFailsAtTheFirstMember) {
  ScriptBuilder s;
  s.int_var("SOMETHING");
  for (const skarda_kit::AddonClass& cls : skarda_kit::addon_classes()) {
    SCOPED_TRACE(cls.name);
    DaedalusScript script = s.load();
    LogCapture log;
    const Register register_ = registrars().at(cls.name).first;
    // Zero means that no member is required, in which case the call must return normally.
    if (cls.always_bound() == 0) {
      // Every member of the voice table is optional: nothing to bind, nothing to refuse.
      EXPECT_NO_THROW(register_(script));
    } else {
      // `ADD_FAILURE` rather than `FAIL`, so that the loop goes on and reports the remaining
      // classes too.
      try {
        register_(script);
        ADD_FAILURE() << "registered without the class";
      } catch (const skarda::DaedalusSymbolNotFound& e) {
        // Members are looked up in table order, so the first one is what the error names: C_NPC.ID
        // for C_NPC.
        EXPECT_EQ(e.name, cls.name + "." + cls.members.front().name);
      }
    }
    // A direct call logs its line even when the class is absent; `register_all_script_classes`
    // logs nothing for such a class.
    EXPECT_EQ(
        log.texts(LogLevel::DEBUG, "Daedalus"),
        std::vector<std::string>{"Registering script class \"" + cls.name + "\" as skarda::" + cls.native});
  }
}

TEST(Registration, ThemeTransitionKeepsValuesWithoutAName) {
  ScriptBuilder s;
  skarda_kit::declare_addon_class(s, skarda_kit::addon_class("C_MUSICTHEME"));
  DaedalusScript script = s.load();
  skarda::IMusicTheme::register_(script);

  struct Theme : skarda::IMusicTheme {
    // No virtual machine creates this record, so its type is set by hand. It must be the bound
    // record's type, not that of the local struct.
    Theme() { _m_type = &typeid(skarda::IMusicTheme); }
  } theme;
  // The arguments are value, element and record. Neither 9 nor -1 has to be a named enumerator:
  // the bits are stored as they are, so -1 is 0xFFFFFFFF when seen as unsigned and comes back as
  // -1.
  script.find_symbol_by_name("C_MUSICTHEME.TRANSTYPE")->set_int(9, 0, &theme);
  script.find_symbol_by_name("C_MUSICTHEME.TRANSSUBTYPE")->set_int(-1, 0, &theme);
  EXPECT_EQ(static_cast<std::uint32_t>(theme.transtype), 9U);
  EXPECT_EQ(static_cast<std::uint32_t>(theme.transsubtype), 0xFFFFFFFFU);
  EXPECT_EQ(script.find_symbol_by_name("C_MUSICTHEME.TRANSSUBTYPE")->get_int(0, &theme), -1);
}
TEST(Registration, ParentThatIsNotAClassIsRefused) {
  // A damaged file whose members name a function member as their class: binding that symbol
  // would make it a member bound to the record at the offset the file gave it.
  ScriptBuilder s;
  s.class_("C_OTHER");
  // `member` returns the index of the new symbol, which is then used to reach its raw record and
  // change the offset stored in the file.
  const std::uint32_t fake   = s.member("C_OTHER", "CALLBACK", DaedalusDataType::FUNCTION);
  s.record(fake).offset_word = 0x5F5F5F00;
  skarda_kit::declare_addon_class(s, skarda_kit::addon_class("C_ITEMREACT"));
  // Redirects the parent of each member, so whichever is looked at first meets the function symbol
  // instead of its class.
  for (const auto& m : skarda_kit::addon_class("C_ITEMREACT").members)
    s.record("C_ITEMREACT." + m.name).parent_name = "C_OTHER.CALLBACK";
  DaedalusScript script = s.load();

  try {
    skarda::IItemReact::register_(script);
    FAIL() << "bound to a function";
  } catch (const skarda::DaedalusMemberRegistrationError& e) {
    // The error names the member being registered, not the symbol that was wrongly given as its
    // class.
    EXPECT_EQ(e.sym->name(), "C_ITEMREACT.NPC");
    EXPECT_NE(std::string(e.what()).find("no parent found"), std::string::npos) << e.what();
  }
  // Refusing is not enough: the function symbol must also be left without a type, and no member
  // may have been bound on the way.
  EXPECT_EQ(script.find_symbol_by_name("C_OTHER.CALLBACK")->registered_type(), nullptr);
  EXPECT_TRUE(bound_members(script, "C_ITEMREACT").empty());
}
}  // namespace

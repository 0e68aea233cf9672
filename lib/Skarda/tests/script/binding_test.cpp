/*
 * Tests how the members of a script class are tied to memory, either to the fields of a C++ struct
 * through register_member or to one raw block laid out by register_as_opaque. Scripts are declared
 * with ScriptBuilder, loaded from the resulting bytes, and their symbols then read or write
 * through an instance passed as context. That works only after the member is registered and the
 * instance carries the matching type tag, so the order is load, register, create, access. Offsets
 * and types are stored on the script's own symbols, which is why failing calls are also checked
 * for what they leave behind there.
 */
#include <skarda/script.h>
#include <skarda_kit/script_builder.h>

#include <gtest/gtest.h>

#include <functional>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusInstance;
using skarda::DaedalusOpaqueInstance;
using skarda::DaedalusScript;
using skarda::DaedalusSymbol;
using skarda_kit::ScriptBuilder;

// The fixed 32-bit underlying type gives a Mood the width of a script INT, so a symbol can read
// the field through get_int and angry comes back as 1.
enum class Mood : std::int32_t { calm = 0, angry = 1 };

// Native side of C_NPC. The element counts matter: attribute has one element more than the script
// declares, while name matches its member exactly.
struct Npc : DaedalusInstance {
  std::int32_t id = 0;
  std::int32_t attribute[4]{};
  float speed = 0;
  std::string name[5];
  std::int32_t routine = 0;
  Mood mood            = Mood::calm;
  // An Npc created directly in a test has to be tagged by hand. The tag must equal the type given
  // to register_member, or the symbols will not accept the object as context.
  void bind() { _m_type = &typeid(Npc); }
};

// A second native type, needed to show that one script class cannot be bound to two of them.
struct Item : DaedalusInstance {
  std::int32_t value = 0;
};

// Measures the byte distance on a live object, because Npc has data in its base as well and so is
// not standard-layout, where offsetof is only conditionally supported. The field must lie inside n
// itself; an address before it would wrap to a huge size_t.
std::size_t offset_in(const Npc& n, const void* field) {
  return static_cast<std::size_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&n));
}

/// Sets the type the way the virtual machine does when it creates an instance.
struct BoundOpaque : DaedalusOpaqueInstance {
  BoundOpaque(const DaedalusSymbol& cls, const std::vector<DaedalusSymbol*>& members)
      : DaedalusOpaqueInstance(cls, members) {
    // The tag names the base type and not BoundOpaque, since the base type is what
    // register_as_opaque records on the symbols.
    _m_type = &typeid(DaedalusOpaqueInstance);
  }
};
}  // namespace

// Makes Mood fields acceptable to register_member: kind is the script type they match, counts the
// field sizes allowed. It has to stand outside the unnamed namespace, which does not enclose
// skarda, and before the first check that uses Mood.
template <>
struct skarda::DaedalusMemberElement<Mood> {
  static constexpr DaedalusMemberKind kind = DaedalusMemberKind::INT;
  static constexpr std::size_t counts[]    = {1};
};

namespace {
// Asks whether register_member can be called with a given pointer to member. The call inside the
// requires expression is only checked and never run, so a field type that no overload takes yields
// false instead of a compile error.
template <typename Field>
concept registrable = requires(DaedalusScript& s, Field f) {
  s.register_member("X", f);
};

// The element-type table is checked at compile time.
static_assert(registrable<std::int32_t Npc::*> && registrable<std::int32_t (Npc::*)[4]>);
static_assert(registrable<float Npc::*> && registrable<std::string (Npc::*)[5]>);
static_assert(registrable<Mood Npc::*>);  // added above, as record headers add their enumerations
static_assert(skarda::DaedalusBindable<std::int32_t, 100> && skarda::DaedalusBindable<std::string, 150>);
// Allowed counts form a list and not a range: int32_t takes 1, 4 and 100 but not 2, and string
// takes 5 and 150 but not 2. double and int64_t are refused even as single elements.
static_assert(!skarda::DaedalusBindable<std::int32_t, 2> && !skarda::DaedalusBindable<float, 3>);
static_assert(!skarda::DaedalusBindable<std::string, 2> && !skarda::DaedalusBindable<double, 1>);
static_assert(!skarda::DaedalusBindable<Mood, 6> && !skarda::DaedalusBindable<std::int64_t, 1>);

// Declares C_NPC with members on both sides of each check. ATTRIBUTE has fewer elements than the
// native array (3 against 4) and WIDE has more (5 against 4), PLAIN belongs to no class, and
// C_ITEM is a second class to bind.
DaedalusScript npc_script() {
  ScriptBuilder s;
  s.class_("C_NPC");
  s.member("C_NPC", "ID", DaedalusDataType::INT);
  s.member("C_NPC", "ATTRIBUTE", DaedalusDataType::INT, 3);
  s.member("C_NPC", "WIDE", DaedalusDataType::INT, 5);
  s.member("C_NPC", "SPEED", DaedalusDataType::FLOAT);
  s.member("C_NPC", "NAME", DaedalusDataType::STRING, 5);
  s.member("C_NPC", "ROUTINE", DaedalusDataType::FUNCTION);
  s.member("C_NPC", "MOOD", DaedalusDataType::INT);
  s.member("C_NPC", "WRONG", DaedalusDataType::INT);
  s.member("C_NPC", "ORPHAN", DaedalusDataType::INT);
  s.member("C_NPC", "ODDTYPE", DaedalusDataType::INT);
  // Type 11 has no name in the data type table, so the file loads but a type error about this
  // member has to print "unknown".
  s.record("C_NPC.ODDTYPE").type = 11;
  s.record("C_NPC.ORPHAN").parent_name.clear();
  // Index 1000 lies far beyond the 14 records of this script. The record still loads, and the
  // missing parent shows only when the member is registered.
  s.record("C_NPC.ORPHAN").parent_index = 1000;
  s.int_var("PLAIN");
  s.class_("C_ITEM");
  s.member("C_ITEM", "VALUE", DaedalusDataType::INT);
  return s.load();
}

// A successful registration stores the field offset and the native type on the member and the same
// type on its class. Members that were not named in a call, such as WIDE, stay unbound.
TEST(DaedalusRegisterMember, BindsFieldOffsetsAndTheClass) {
  DaedalusScript script = npc_script();
  script.register_member("C_NPC.ID", &Npc::id);
  script.register_member("C_NPC.ATTRIBUTE", &Npc::attribute);  // 3 declared, 4 native: accepted
  // The lower-case query finds C_NPC.SPEED because lookup upper-cases the name it is given.
  script.register_member("c_npc.speed", &Npc::speed);
  script.register_member("C_NPC.NAME", &Npc::name);
  script.register_member("C_NPC.ROUTINE", &Npc::routine);  // int field on a FUNCTION member
  script.register_member("C_NPC.MOOD", &Npc::mood);

  // Offsets are measured and not written as numbers, since they depend on the base class and on
  // the size of std::string in the standard library used.
  const Npc probe;
  const std::pair<const char*, std::size_t> offsets[] = {
      {"C_NPC.ID", offset_in(probe, &probe.id)},
      {"C_NPC.ATTRIBUTE", offset_in(probe, &probe.attribute)},
      {"C_NPC.SPEED", offset_in(probe, &probe.speed)},
      {"C_NPC.NAME", offset_in(probe, &probe.name)},
      {"C_NPC.ROUTINE", offset_in(probe, &probe.routine)},
      {"C_NPC.MOOD", offset_in(probe, &probe.mood)},
  };
  for (const auto& [name, offset] : offsets) {
    const DaedalusSymbol* sym = script.find_symbol_by_name(name);
    EXPECT_EQ(sym->offset_as_member(), offset) << name;
    EXPECT_EQ(sym->registered_type(), &typeid(Npc)) << name;
  }
  EXPECT_EQ(script.find_symbol_by_name("C_NPC")->registered_type(), &typeid(Npc));
  EXPECT_EQ(script.find_symbol_by_name("C_NPC.WIDE")->registered_type(), nullptr);

  // From here the offsets are used in both directions: symbols read what the struct holds, and a
  // write through a symbol must land in the struct.
  Npc npc;
  npc.bind();
  npc.name[4] = "last";
  npc.mood    = Mood::angry;
  EXPECT_EQ(script.find_symbol_by_name("C_NPC.NAME")->get_string(4, &npc), "last");
  EXPECT_EQ(script.find_symbol_by_name("C_NPC.MOOD")->get_int(0, &npc), 1);
  // The arguments are value, index and context, so 9 goes to element 2, the last one the script
  // declares. Element 3 exists only in the native array and must stay 0.
  script.find_symbol_by_name("C_NPC.ATTRIBUTE")->set_int(9, 2, &npc);
  EXPECT_EQ(npc.attribute[2], 9);
  EXPECT_EQ(npc.attribute[3], 0);

  // Registering again with the same type is allowed and the last offset wins.
  script.register_member("C_NPC.ID", &Npc::routine);
  EXPECT_EQ(script.find_symbol_by_name("C_NPC.ID")->offset_as_member(), offset_in(probe, &probe.routine));
}

// Asking before binding is defined: a symbol no class is bound to answers `void`.
TEST(DaedalusRegisterMember, RegisteredToAnswersVoidUntilBound) {
  DaedalusScript script     = npc_script();
  const DaedalusSymbol* id  = script.find_symbol_by_name("C_NPC.ID");
  const DaedalusSymbol* cls = script.find_symbol_by_name("C_NPC");
  // registered_type answers with a null pointer while unbound, but registered_to is compared as a
  // type directly and needs a real one for that state, which is void.
  EXPECT_EQ(id->registered_to(), typeid(void));
  EXPECT_EQ(cls->registered_to(), typeid(void));

  script.register_member("C_NPC.ID", &Npc::id);
  // Both pointers were taken before the registration and see its result without a new lookup,
  // because the binding is written into the symbols they point to.
  EXPECT_EQ(id->registered_to(), typeid(Npc));
  EXPECT_EQ(cls->registered_to(), typeid(Npc));
  // Binding one member binds the class but none of its other members.
  EXPECT_EQ(script.find_symbol_by_name("C_NPC.SPEED")->registered_to(), typeid(void));
}

// One registration that must fail: act runs on a new script and has to raise exactly this error
// type with exactly this message.
struct CheckCase {
  const char* label;
  std::function<void(DaedalusScript&)> act;
  // A pointer, because type_info cannot be copied; the objects that typeid refers to live until
  // the program ends.
  const std::type_info* error;
  std::string message;
};

// Rows that break two rules at once pin the order of the checks. C_NPC.NAME with an int field has
// 1 element against 5 and also the wrong type, and it is the count that gets reported.
TEST(DaedalusRegisterMember, ChecksInOrderWithTheirReasons) {
  // The spelling of a type name differs between compilers, so the expected text asks the library
  // for it.
  const std::string item_type = skarda::daedalus_native_type_name(typeid(Item));
  const CheckCase cases[]     = {
          {"not found keeps the name as passed",
           [](DaedalusScript& s) { s.register_member("c_npc.nope", &Npc::id); },
           &typeid(skarda::DaedalusSymbolNotFound), "symbol not found: c_npc.nope"},
          {"not a member", [](DaedalusScript& s) { s.register_member("PLAIN", &Npc::id); },
           &typeid(skarda::DaedalusMemberRegistrationError), "cannot register member PLAIN: not a member"},
          {"more elements than the field",
           [](DaedalusScript& s) { s.register_member("C_NPC.WIDE", &Npc::attribute); },
           &typeid(skarda::DaedalusMemberRegistrationError),
           "cannot register member C_NPC.WIDE: incorrect number of elements: given 4 expected 5"},
          {"the count is tested before the type",
           [](DaedalusScript& s) { s.register_member("C_NPC.NAME", &Npc::id); },
           &typeid(skarda::DaedalusMemberRegistrationError),
           "cannot register member C_NPC.NAME: incorrect number of elements: given 1 expected 5"},
          {"no parent", [](DaedalusScript& s) { s.register_member("C_NPC.ORPHAN", &Npc::id); },
           &typeid(skarda::DaedalusMemberRegistrationError),
           "cannot register member C_NPC.ORPHAN: no parent found"},
          {"class bound to another type",
           [](DaedalusScript& s) {
         // This first call succeeds and binds C_ITEM to Item. The second has a fitting count and
         // data type, so only the other native class can make it fail.
         s.register_member("C_ITEM.VALUE", &Item::value);
         s.register_member("C_ITEM.VALUE", &Npc::id);
       },
           &typeid(skarda::DaedalusMemberRegistrationError),
           "cannot register member C_ITEM.VALUE: parent class is already registered with a different type (" +
               item_type + ")"},
          {"wrong data type", [](DaedalusScript& s) { s.register_member("C_NPC.WRONG", &Npc::speed); },
           &typeid(skarda::DaedalusInvalidRegistrationDataType),
           "cannot register member C_NPC.WRONG: wrong datatype: provided 'float' expected int"},
          {"a member of an unnamed type", [](DaedalusScript& s) { s.register_member("C_NPC.ODDTYPE", &Npc::id); },
           &typeid(skarda::DaedalusInvalidRegistrationDataType),
           "cannot register member C_NPC.ODDTYPE: wrong datatype: provided 'int' expected unknown"},
          {"a wider string field passes the count test, not the type test",
           [](DaedalusScript& s) { s.register_member("C_NPC.SPEED", &Npc::name); },
           &typeid(skarda::DaedalusInvalidRegistrationDataType),
           "cannot register member C_NPC.SPEED: wrong datatype: provided 'string' expected float"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each row needs its own script: a failed call can leave the class bound, and that would
    // change the outcome of the next row.
    DaedalusScript script = npc_script();
    try {
      c.act(script);
      // ADD_FAILURE records the error and goes on, where FAIL would return and skip the remaining
      // rows.
      ADD_FAILURE() << "no error raised";
    } catch (const skarda::Error& e) {
      // typeid on a reference to a polymorphic object gives the dynamic type, so a base or a
      // derived class of the expected error does not pass.
      EXPECT_EQ(typeid(e), *c.error) << typeid(e).name();
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(DaedalusRegisterMember, AFailedTypeTestLeavesTheClassBoundAndEarlierMembersRegistered) {
  DaedalusScript script = npc_script();
  script.register_member("C_NPC.ID", &Npc::id);
  try {
    // One element on each side passes the count check, and float against INT then fails the type
    // check, which runs after the class has been bound.
    script.register_member("C_NPC.WRONG", &Npc::speed);
    FAIL();
  } catch (const skarda::DaedalusInvalidRegistrationDataType& e) {
    EXPECT_EQ(e.given, "float");
    // The error carries a pointer to the script's own symbol and not to a copy, so it is of use
    // only while the script lives.
    EXPECT_EQ(e.sym, script.find_symbol_by_name("C_NPC.WRONG"));
  }
  EXPECT_EQ(script.find_symbol_by_name("C_NPC.ID")->registered_type(), &typeid(Npc));
  EXPECT_EQ(script.find_symbol_by_name("C_NPC.WRONG")->registered_type(), nullptr);
  // Zero is the offset from the file. Npc::speed lies behind id and attribute, so an offset stored
  // before the type check would show up here as another value.
  EXPECT_EQ(script.find_symbol_by_name("C_NPC.WRONG")->offset_as_member(), 0U);

  // The class was bound by the failing call even with no member registered before it.
  DaedalusScript fresh = npc_script();
  EXPECT_THROW(fresh.register_member("C_NPC.WRONG", &Npc::speed),
               skarda::DaedalusInvalidRegistrationDataType);
  EXPECT_EQ(fresh.find_symbol_by_name("C_NPC")->registered_type(), &typeid(Npc));
}

// The size of a string varies between standard libraries, so expected offsets and block sizes are
// expressed through it.
constexpr std::uint32_t S = sizeof(std::string);

// A, B and C all claim offset 100 in the file, so a layout that kept any of those offsets would be
// noticed. C_FIGHTAI needs only 6 * 4 = 24 bytes and serves as the smaller block.
DaedalusScript opaque_script() {
  ScriptBuilder s;
  s.class_("C_SVM", 4);  // the file's size, replaced by the layout
  s.member("C_SVM", "A", DaedalusDataType::INT, 1, 100);
  s.member("C_SVM", "B", DaedalusDataType::STRING, 2, 100);
  s.member("C_SVM", "ODD", DaedalusDataType::INT, 1, 77);
  s.record("C_SVM.ODD").type = 9;  // unnamed: no room
  s.member("C_SVM", "C", DaedalusDataType::FLOAT, 3, 100);
  s.class_("C_FIGHTAI");
  s.member("C_FIGHTAI", "MOVE", DaedalusDataType::INT, 6);
  return s.load();
}

// A takes 4 bytes at 0, B is aligned up to 8 and takes two strings, and C follows directly with 3
// * 4 = 12 bytes. With 32-byte strings, C starts at 72 and the class size is 84, with no padding
// added at the end.
TEST(DaedalusRegisterAsOpaque, LaysMembersOutInTableOrder) {
  DaedalusScript script = opaque_script();
  DaedalusSymbol* cls   = script.find_symbol_by_name("C_SVM");
  script.register_as_opaque(cls);
  EXPECT_EQ(script.find_symbol_by_name("C_SVM.A")->offset_as_member(), 0U);
  EXPECT_EQ(script.find_symbol_by_name("C_SVM.B")->offset_as_member(), 8U);
  // ODD gets no room in the block and keeps the offset from the file, although it is registered
  // like the others below.
  EXPECT_EQ(script.find_symbol_by_name("C_SVM.ODD")->offset_as_member(), 77U);
  EXPECT_EQ(script.find_symbol_by_name("C_SVM.C")->offset_as_member(), 8 + 2 * S);
  EXPECT_EQ(cls->class_size(), 8 + 2 * S + 12);
  for (const char* name : {"C_SVM", "C_SVM.A", "C_SVM.B", "C_SVM.ODD", "C_SVM.C"})
    EXPECT_EQ(script.find_symbol_by_name(name)->registered_type(), &typeid(DaedalusOpaqueInstance)) << name;
  EXPECT_EQ(script.find_symbol_by_name("C_FIGHTAI.MOVE")->registered_type(), nullptr);
}

TEST(DaedalusOpaqueInstance, BuildsAZeroedBlockWithEmptyStrings) {
  // The instance owns live strings inside its block, and a plain copy of those bytes would free
  // their memory twice.
  static_assert(!std::is_copy_constructible_v<DaedalusOpaqueInstance>);
  DaedalusScript script = opaque_script();
  DaedalusSymbol* cls   = script.find_symbol_by_name("C_SVM");
  script.register_as_opaque(cls);
  // Must come after register_as_opaque, because the block is built from the size and offsets held
  // by the symbols. The file's own size of 4 could not hold members at offset 100.
  BoundOpaque svm(*cls, script.find_class_members(*cls));
  EXPECT_EQ(svm.class_index(), cls->index());
  EXPECT_EQ(svm.user_ptr, nullptr);
  EXPECT_EQ(svm.symbol_index(), 0xFFFFFFFFU);

  auto& a = *script.find_symbol_by_name("C_SVM.A");
  auto& b = *script.find_symbol_by_name("C_SVM.B");
  auto& c = *script.find_symbol_by_name("C_SVM.C");
  EXPECT_EQ(a.get_int(0, &svm), 0);
  EXPECT_EQ(b.get_string(0, &svm), "");
  EXPECT_EQ(b.get_string(1, &svm), "");
  EXPECT_EQ(c.get_float(2, &svm), 0.0F);
  // Texts long enough to live on the heap: the destructor must free them (leak check).
  b.set_string(std::string(100, 'x'), 0, &svm);
  b.set_string(std::string(200, 'y'), 1, &svm);
  a.set_int(-3, 0, &svm);
  c.set_float(1.5F, 2, &svm);
  EXPECT_EQ(b.get_string(0, &svm).size(), 100U);
  EXPECT_EQ(b.get_string(1, &svm)[0], 'y');
  EXPECT_EQ(a.get_int(0, &svm), -3);
  EXPECT_EQ(c.get_float(2, &svm), 1.5F);
  // Element 1 of C was not written, so it shows that the write to element 2 touched only its own
  // four bytes.
  EXPECT_EQ(c.get_float(1, &svm), 0.0F);
}

TEST(DaedalusOpaqueInstance, MembersOfAnotherOpaqueClassAreRefused) {
  DaedalusScript script     = opaque_script();
  DaedalusSymbol* svm_class = script.find_symbol_by_name("C_SVM");
  DaedalusSymbol* ai_class  = script.find_symbol_by_name("C_FIGHTAI");
  script.register_as_opaque(svm_class);
  script.register_as_opaque(ai_class);
  BoundOpaque ai(*ai_class, script.find_class_members(*ai_class));

  // Both pass the type test, but C_SVM.C reaches past the smaller C_FIGHTAI block.
  auto& c = *script.find_symbol_by_name("C_SVM.C");
  try {
    // Element 2 of C lies 8 bytes behind the start of C, at 80 with 32-byte strings, while the
    // C_FIGHTAI block ends at 24.
    c.set_float(1.0F, 2, &ai);
    FAIL();
  } catch (const skarda::DaedalusIllegalInstanceAccess& e) {
    // expected_parent is the class of the instance passed in, whereas the message names the
    // member's own class first.
    EXPECT_EQ(e.expected_parent, ai_class->index());
    EXPECT_EQ(std::string(e.what()),
              "illegal access of member C_SVM.C which does not have the same parent class as the context "
              "instance (" +
                  std::to_string(svm_class->index()) + " != " + std::to_string(ai_class->index()) + ")");
  }
  EXPECT_EQ(script.find_symbol_by_name("C_FIGHTAI.MOVE")->get_int(5, &ai), 0);
}

TEST(DaedalusRegisterAsOpaque, RefusesABlockAboveTheLimitAndChangesNothing) {
  ScriptBuilder s;
  s.class_("C_HUGE", 16);
  // 4095 is the largest count the 12 bits of a record can hold, which keeps the number of members
  // needed to pass the limit small. With 32-byte strings one member takes 131040 bytes.
  const std::uint32_t per_member = 4095 * S;
  // The division gives how many such members fit and the one added is the first that does not, so
  // the error must name the last member, needed - 1.
  const std::uint32_t needed     = DaedalusOpaqueInstance::max_block_size / per_member + 1;
  for (std::uint32_t i = 0; i < needed; ++i)
    s.member("C_HUGE", "M" + std::to_string(i), DaedalusDataType::STRING, 4095, 4);
  DaedalusScript script = s.load();
  DaedalusSymbol* cls   = script.find_symbol_by_name("C_HUGE");
  try {
    script.register_as_opaque(cls);
    FAIL();
  } catch (const skarda::DaedalusMemberRegistrationError& e) {
    EXPECT_EQ(e.sym->name(), "C_HUGE.M" + std::to_string(needed - 1));
  }
  // The file's size 16 and offset 4 are still in place, so the whole layout has to be worked out
  // before any symbol is changed.
  EXPECT_EQ(cls->class_size(), 16U);
  EXPECT_EQ(cls->registered_type(), nullptr);
  EXPECT_EQ(script.find_symbol_by_name("C_HUGE.M0")->offset_as_member(), 4U);
  EXPECT_EQ(script.find_symbol_by_name("C_HUGE.M0")->registered_type(), nullptr);
}

// register_as_opaque is not called here, so the constructor has to judge the sizes and offsets
// exactly as the file gives them.
TEST(DaedalusOpaqueInstance, RefusesLayoutsFromTheFileThatDoNotFit) {
  struct Case {
    const char* label;
    std::uint32_t class_size;
    std::vector<std::tuple<DaedalusDataType, std::uint32_t, std::uint32_t>> members;  // type, count, offset
    bool accepted;
  };
  // The accepted row fills its block exactly: two ints in bytes 0 to 7, then a string from 8 to 8
  // + S. Three ints need 12 bytes of the 8 given. For the offset of all ones, adding 4 in 32 bits
  // would wrap to 3 and seem to fit into 64. An int at 12 would overwrite part of the string that
  // starts at 8.
  const Case cases[] = {
      {"fits", 8 + S, {{DaedalusDataType::INT, 2, 0}, {DaedalusDataType::STRING, 1, 8}}, true},
      {"number past the end", 8, {{DaedalusDataType::INT, 3, 0}}, false},
      {"string past the end", S, {{DaedalusDataType::STRING, 1, 4}}, false},
      {"offset all ones", 64, {{DaedalusDataType::INT, 1, 0xFFFFFFFF}}, false},
      {"number inside a string",
       8 + S,
       {{DaedalusDataType::STRING, 1, 8}, {DaedalusDataType::INT, 1, 12}},
       false},
      {"two strings in one place",
       8 + 2 * S,
       {{DaedalusDataType::STRING, 1, 8}, {DaedalusDataType::STRING, 1, 8}},
       false},
      {"block above the limit", 0x7FFFFFFF, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptBuilder s;
    s.class_("C", c.class_size);
    int n = 0;
    for (const auto& [type, count, offset] : c.members)
      s.member("C", "M" + std::to_string(n++), type, count, offset);
    DaedalusScript script     = s.load();
    const DaedalusSymbol* cls = script.find_symbol_by_name("C");
    if (c.accepted) {
      // The temporary is destroyed at the end of the expression, so this row runs the destructor
      // on the file's layout as well.
      EXPECT_NO_THROW(DaedalusOpaqueInstance(*cls, script.find_class_members(*cls)));
    } else {
      // EXPECT_THROW also accepts classes derived from DaedalusScriptError, so the rows may fail
      // with different errors of that family.
      EXPECT_THROW(DaedalusOpaqueInstance(*cls, script.find_class_members(*cls)),
                   skarda::DaedalusScriptError);
    }
  }
}
}  // namespace

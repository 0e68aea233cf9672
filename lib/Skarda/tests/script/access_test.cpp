/*
 * Checks how symbols of a loaded Daedalus script are read, written, extended and flagged, and
 * which error each refusal raises. The fixture function builds a small script and registers three
 * class members with fields of Record. World joins that script with one object of each kind of
 * context: a matching record, a record of another type and a transient instance that answers for
 * itself. Tests that change state begin with a script of their own, so nothing carries over
 * between them. The last tests cover the error classes, their messages and their fields.
 */
#include <skarda/script.h>
#include <skarda_kit/script_builder.h>

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusInstance;
using skarda::DaedalusScript;
using skarda::DaedalusSymbol;
using skarda_kit::ScriptBuilder;

// Native counterpart of the script class C_REC. Its fields are reached through the member
// registrations made in the fixture.
struct Record : DaedalusInstance {
  std::int32_t id = 0;
  float f[4]{};
  std::string name[4];  // the script declares two
  std::int32_t loose = 0;
  // Sets the type that member access compares with the registered one. Until this is called
  // instance_type() is null, and access to a bound member through the object is refused.
  void bind() { _m_type = &typeid(Record); }
};

// A context of an unrelated type. Its first own field is an int just as in Record, so a write that
// got past the type check could show up in x.
struct Other : DaedalusInstance {
  std::int32_t x = 0;
  void bind() { _m_type = &typeid(Other); }
};

/// Answers reads with numbers made from the index and remembers writes.
struct Served : skarda::DaedalusTransientInstance {
  // Gives the instance a symbol index. From then on it no longer answers for members itself but is
  // checked like an ordinary record.
  void claim_symbol(std::uint32_t index) { _m_symbol_index = index; }
  // get_string returns a reference to this very string, so a test can compare addresses to see
  // that no copy was made.
  mutable std::string text = "served";
  std::vector<std::string> writes;
  // Records name, index and value, for example "C_REC.UNBOUND[0]=9". Float writes leave only the
  // name and string writes leave out the index.
  void set_int(const DaedalusSymbol& s, std::uint16_t i, std::int32_t v) override {
    writes.push_back(s.name() + "[" + std::to_string(i) + "]=" + std::to_string(v));
  }
  std::int32_t get_int(const DaedalusSymbol&, std::uint16_t i) const override { return 100 + i; }
  void set_float(const DaedalusSymbol& s, std::uint16_t, float) override { writes.push_back(s.name()); }
  float get_float(const DaedalusSymbol&, std::uint16_t i) const override { return 0.5F + i; }
  void set_string(const DaedalusSymbol& s, std::uint16_t, std::string_view v) override {
    writes.push_back(s.name() + "=" + std::string(v));
  }
  const std::string& get_string(const DaedalusSymbol&, std::uint16_t) const override { return text; }
};

// Builds and loads the script shared by the access tests. Registration comes after loading,
// because it works on the symbols of the loaded script.
DaedalusScript fixture() {
  ScriptBuilder s;
  // Declared with a count of 2, yet it holds a single element: index 0 reads as 0 and index 1 is
  // refused.
  s.function_var("FNVAR", 2);
  s.function("FN", DaedalusDataType::VOID, {{"A", DaedalusDataType::INT}, {"B", DaedalusDataType::INT}});
  s.string_var("X");
  s.float_const("F3", {1.0F, 2.0F, 3.0F});
  s.int_const("N", {7});
  s.class_("C_REC");
  s.member("C_REC", "ID", DaedalusDataType::INT);
  s.member("C_REC", "F", DaedalusDataType::FLOAT, 4);
  s.member("C_REC", "NAME", DaedalusDataType::STRING, 2);
  // Left without a registration on purpose, so that only a transient context can serve it.
  s.member("C_REC", "UNBOUND", DaedalusDataType::INT);
  s.member("C_REC", "SELF", DaedalusDataType::INSTANCE);
  s.instance("INST", "C_REC");
  s.class_("CINEMA");
  s.code().label("FN").label("INST");
  DaedalusScript script = s.load();
  script.register_member("C_REC.ID", &Record::id);
  script.register_member("C_REC.F", &Record::f);
  // The native array has four strings and the script declares two; a longer native array is
  // accepted.
  script.register_member("C_REC.NAME", &Record::name);
  return script;
}

struct World {
  DaedalusScript script = fixture();
  Record record;
  Other other;
  Served served;
  // Binds both records, as member access needs their type, and fills two fields that later cases
  // read back.
  World() {
    record.bind();
    other.bind();
    record.f[3]    = 4.5F;
    record.name[0] = "first";
  }
  // Dereferences the lookup result unchecked, so the name must be one that the fixture declares.
  DaedalusSymbol& operator[](std::string_view name) { return *script.find_symbol_by_name(name); }
};

// Expected messages take type names from the library's own function, so they match its spelling; a
// separate test at the end pins that spelling.
std::string type_name(const std::type_info& t) {
  return skarda::daedalus_native_type_name(t);
}

struct AccessCase {
  const char* label;
  std::function<void(World&)> act;  // throws, or checks its result itself
  const std::type_info* error;      // null: must succeed
  // Compared with the whole text of the error; left empty and unused where the case must succeed.
  std::string message;
};

TEST(DaedalusSymbolAccess, ChecksInOrderWithTheirErrors) {
  // The cases fix the order of the checks: first the data type, then the index, then whether a
  // member has a context at all. A transient context answers next, even for an unregistered
  // member. For other contexts an unregistered member is refused, and so is a record whose type
  // differs from the registered one. Changing this order changes which error a caller sees when
  // several apply. In the messages 1 is float, 2 is int and 3 is string.
  const AccessCase cases[] = {
      {"function variable reads its one element", [](World& w) { EXPECT_EQ(w["FNVAR"].get_int(0), 0); },
       nullptr, ""},
      {"int access on a string", [](World& w) { (void)w["X"].get_int(0); },
       &typeid(skarda::DaedalusIllegalTypeAccess),
       "illegal access of type 2 on DaedalusSymbol X which is another type (3)"},
      {"the type is tested before the index", [](World& w) { (void)w["X"].get_float(99); },
       &typeid(skarda::DaedalusIllegalTypeAccess),
       "illegal access of type 1 on DaedalusSymbol X which is another type (3)"},
      {"string access on an int", [](World& w) { w["N"].set_string("v", 0, nullptr); },
       &typeid(skarda::DaedalusIllegalTypeAccess),
       "illegal access of type 3 on DaedalusSymbol N which is another type (2)"},
      {"index at the count", [](World& w) { (void)w["F3"].get_float(3); },
       &typeid(skarda::DaedalusIllegalIndexAccess),
       "illegal access of out-of-bounds index 3 while reading F3"},
      {"last index", [](World& w) { EXPECT_EQ(w["F3"].get_float(2), 3.0F); }, nullptr, ""},
      {"writes report the same index error", [](World& w) { w["F3"].set_float(1, 7, nullptr); },
       &typeid(skarda::DaedalusIllegalIndexAccess),
       "illegal access of out-of-bounds index 7 while reading F3"},
      {"a non-member ignores the context", [](World& w) { EXPECT_EQ(w["N"].get_int(0, &w.other), 7); },
       nullptr, ""},
      {"function variable beyond the element it holds", [](World& w) { (void)w["FNVAR"].get_int(1); },
       &typeid(skarda::DaedalusIllegalIndexAccess),
       "illegal access of out-of-bounds index 1 while reading FNVAR"},
      {"constant function owns no element", [](World& w) { w["FN"].set_int(3, 0, nullptr); },
       &typeid(skarda::DaedalusIllegalIndexAccess),
       "illegal access of out-of-bounds index 0 while reading FN"},
      {"member without a context", [](World& w) { (void)w["C_REC.ID"].get_int(0, nullptr); },
       &typeid(skarda::DaedalusNoContextError), "illegal access of member C_REC.ID without a context set."},
      {"unbound member without a context", [](World& w) { w["C_REC.UNBOUND"].set_int(1, 0, nullptr); },
       &typeid(skarda::DaedalusNoContextError),
       "illegal access of member C_REC.UNBOUND without a context set."},
      {"the index is tested before the context", [](World& w) { (void)w["C_REC.ID"].get_int(1, nullptr); },
       &typeid(skarda::DaedalusIllegalIndexAccess),
       "illegal access of out-of-bounds index 1 while reading C_REC.ID"},
      {"transient context answers a bound member",
       [](World& w) { EXPECT_EQ(w["C_REC.ID"].get_int(0, &w.served), 100); }, nullptr, ""},
      {"transient context answers an unbound member",
       [](World& w) {
         EXPECT_EQ(w["C_REC.UNBOUND"].get_int(0, &w.served), 100);
         w["C_REC.UNBOUND"].set_int(9, 0, &w.served);
         // The transient returns 0.5 plus the index, so 2.5 shows that index 2 reached it
         // unchanged.
         EXPECT_EQ(w["C_REC.F"].get_float(2, &w.served), 2.5F);
         w["C_REC.NAME"].set_string("s", 1, &w.served);
         EXPECT_EQ(&w["C_REC.NAME"].get_string(1, &w.served), &w.served.text);
         // Only the two writes are recorded, in call order; the reads in between leave no entry.
         EXPECT_EQ(w.served.writes, (std::vector<std::string>{"C_REC.UNBOUND[0]=9", "C_REC.NAME=s"}));
       },
       nullptr, ""},
      {"a transient bound to a symbol is an ordinary context",
       [](World& w) {
         // With a symbol index set, the object meets the type check and fails it. The message
         // names DaedalusTransientInstance and not Served, since that is the type the instance
         // reports.
         w.served.claim_symbol(5);
         (void)w["C_REC.ID"].get_int(0, &w.served);
       },
       &typeid(skarda::DaedalusIllegalContextType),
       "cannot access member C_REC.ID on context instance of type " +
           type_name(typeid(skarda::DaedalusTransientInstance)) +
           " because this symbol is registered to instances of type " + type_name(typeid(Record))},
      {"unbound member with a record", [](World& w) { (void)w["C_REC.UNBOUND"].get_int(0, &w.record); },
       &typeid(skarda::DaedalusUnboundMemberAccess), "illegal access of unbound member C_REC.UNBOUND"},
      {"bound member through another record type", [](World& w) { (void)w["C_REC.ID"].get_int(0, &w.other); },
       &typeid(skarda::DaedalusIllegalContextType),
       "cannot access member C_REC.ID on context instance of type " + type_name(typeid(Other)) +
           " because this symbol is registered to instances of type " + type_name(typeid(Record))},
      {"bound member reads the record's field",
       [](World& w) {
         w.record.id = -4;
         EXPECT_EQ(w["C_REC.ID"].get_int(0, &w.record), -4);
         EXPECT_EQ(w["C_REC.F"].get_float(3, &w.record), 4.5F);
         // The value comes first and the index second: this writes 1.25 to element 1.
         w["C_REC.F"].set_float(1.25F, 1, &w.record);
         EXPECT_EQ(w.record.f[1], 1.25F);
       },
       nullptr, ""},
      {"set_string on element 1 leaves element 0",
       [](World& w) {
         w["C_REC.NAME"].set_string("second", 1, &w.record);
         EXPECT_EQ(w.record.name[0], "first");
         EXPECT_EQ(w.record.name[1], "second");
         // Comparing addresses shows that the string is the record's own field and not a copy.
         EXPECT_EQ(&w["C_REC.NAME"].get_string(1, &w.record), &w.record.name[1]);
       },
       nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new World for each case, so that a write or a claimed symbol index cannot affect the next
    // one.
    World w;
    try {
      c.act(w);
      // Reached only if nothing was thrown, so a case that expects an error fails here.
      EXPECT_EQ(c.error, nullptr) << "no error raised";
    } catch (const skarda::Error& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      // Since e is a reference to a polymorphic class, typeid gives the thrown type itself. An
      // error of a merely related class does not pass.
      EXPECT_EQ(typeid(e), *c.error) << typeid(e).name();
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(DaedalusSymbolAccess, ARefusalChangesNothing) {
  World w;
  // Puts a known value in place first, so that the refused writes of 6 below would be noticed.
  w["C_REC.ID"].set_int(5, 0, &w.record);
  EXPECT_THROW(w["C_REC.ID"].set_int(6, 0, &w.other), skarda::DaedalusIllegalContextType);
  EXPECT_THROW(w["C_REC.ID"].set_int(6, 1, &w.record), skarda::DaedalusIllegalIndexAccess);
  EXPECT_EQ(w.record.id, 5);
  EXPECT_EQ(w.other.x, 0);
  // Index 3 equals the count of F3 and is the first one out of range. A write that went ahead
  // anyway might damage the neighbouring element, hence the check of element 2 below.
  EXPECT_THROW(w["F3"].set_float(9, 3, nullptr), skarda::DaedalusIllegalIndexAccess);
  EXPECT_THROW(w["FNVAR"].set_int(9, 1, nullptr), skarda::DaedalusIllegalIndexAccess);
  EXPECT_EQ(w["F3"].get_float(2), 3.0F);
  EXPECT_EQ(w["FNVAR"].get_int(0), 0);
}

TEST(DaedalusSymbolAccess, ContextWithoutABoundTypeIsRefused) {
  World w;
  Record unbound;  // the virtual machine has not set its type yet
  // An unset type is reported as a wrong context type, not as a missing context.
  EXPECT_THROW((void)w["C_REC.ID"].get_int(0, &unbound), skarda::DaedalusIllegalContextType);
}

TEST(DaedalusSymbolInstance, ReferenceAccess) {
  World w;
  for (const char* name : {"N", "X", "C_REC"}) {
    SCOPED_TRACE(name);
    try {
      (void)w[name].get_instance();
      ADD_FAILURE();
    } catch (const skarda::DaedalusIllegalTypeAccess& e) {
      // Here the field holds the type that was asked for, INSTANCE, and not the type of the
      // symbol.
      EXPECT_EQ(e.expected, DaedalusDataType::INSTANCE);
    }
    EXPECT_THROW(w[name].set_instance(nullptr), skarda::DaedalusIllegalTypeAccess);
  }

  auto inst = std::make_shared<Record>();
  w["INST"].set_instance(inst);
  EXPECT_EQ(w["INST"].get_instance(), inst);
  // The symbol shares ownership of the instance: two owners while it is set, and one again once
  // the symbol is given null.
  EXPECT_EQ(inst.use_count(), 2);
  w["INST"].set_instance(nullptr);
  EXPECT_EQ(w["INST"].get_instance(), nullptr);
  EXPECT_EQ(inst.use_count(), 1);

  // SELF is declared as INSTANCE and so passes the type check, but as a class member it holds no
  // instance reference, and the error then comes from the standard variant. Code that catches only
  // the library's errors will not catch this one.
  EXPECT_THROW((void)w["C_REC.SELF"].get_instance(), std::bad_variant_access);
  EXPECT_THROW(w["C_REC.SELF"].set_instance(inst), std::bad_variant_access);
}

TEST(DaedalusSymbolGrow, AppendsEmptyElementsOrRefuses) {
  ScriptBuilder s;
  s.string_const("S", {"a"});
  s.int_const("I", {3});
  // Starts with no elements at all, so that growing from zero is covered too.
  s.float_var("EMPTY", 0);
  s.instance("INST", "C");
  s.class_("C");
  s.member("C", "M", DaedalusDataType::INT);
  s.function("FN");
  s.code().label("INST").label("FN");
  DaedalusScript script = s.load();
  auto& str             = *script.find_symbol_by_name("S");
  // The argument is the number of elements to add, not the new size: 1 + 2 = 3. Existing values
  // stay in front and the new ones are empty.
  str.grow(2);
  EXPECT_EQ(str.count(), 3U);
  EXPECT_EQ(str.get_string(0), "a");
  EXPECT_EQ(str.get_string(1), "");
  EXPECT_EQ(str.get_string(2), "");

  auto& i = *script.find_symbol_by_name("I");
  i.grow(1);
  EXPECT_EQ(i.get_int(0), 3);
  EXPECT_EQ(i.get_int(1), 0);

  auto& empty = *script.find_symbol_by_name("EMPTY");
  empty.grow(1);
  EXPECT_EQ(empty.get_float(0), 0.0F);

  const std::pair<const char*, DaedalusDataType> refused[] = {
      {"INST", DaedalusDataType::INSTANCE},
      {"C", DaedalusDataType::CLASS},
      {"C.M", DaedalusDataType::INT},
      {"FN", DaedalusDataType::FUNCTION},
  };
  for (const auto& [name, type] : refused) {
    SCOPED_TRACE(name);
    auto& sym        = *script.find_symbol_by_name(name);
    // Taken before the attempt, to show that a refused call leaves the count as it was.
    const auto count = sym.count();
    try {
      sym.grow(2);
      ADD_FAILURE();
    } catch (const skarda::DaedalusIllegalTypeAccess& e) {
      EXPECT_EQ(e.expected, type);
    }
    EXPECT_EQ(sym.count(), count);
  }
}

TEST(DaedalusSymbolFlags, RunTimeBitsSetAndClear) {
  World w;
  auto& fn          = w["FN"];
  const auto before = fn.flags();
  fn.set_access_trap_enable(true);
  fn.set_local_variables_enable(true);
  // The access trap is bit 64 and the local variables are bit 128. Comparing with the earlier
  // value shows that the loaded flags stay untouched, and each bit is later cleared without
  // disturbing the other.
  EXPECT_EQ(fn.flags(), before | 64U | 128U);
  EXPECT_TRUE(fn.has_access_trap());
  EXPECT_TRUE(fn.has_local_variables_enabled());
  fn.set_access_trap_enable(false);
  EXPECT_EQ(fn.flags(), before | 128U);
  fn.set_local_variables_enable(false);
  EXPECT_EQ(fn.flags(), before);

  // No operation of the symbol tests CONST.
  w["N"].set_int(8);
  EXPECT_EQ(w["N"].get_int(), 8);
}

TEST(DaedalusInstance, DefaultsAndTransientType) {
  Record r;
  EXPECT_EQ(r.user_ptr, nullptr);
  // All bits set marks an instance that belongs to no symbol.
  EXPECT_EQ(r.symbol_index(), 0xFFFFFFFFU);
  EXPECT_EQ(r.instance_type(), nullptr);
  // The cast goes to the base class before the byte pointer, because data() is expected to give
  // the address of the DaedalusInstance part, whatever a derived class adds.
  EXPECT_EQ(r.data(), reinterpret_cast<std::uint8_t*>(static_cast<DaedalusInstance*>(&r)));
  const Served s;
  EXPECT_EQ(s.instance_type(), &typeid(skarda::DaedalusTransientInstance));
  EXPECT_EQ(s.symbol_index(), 0xFFFFFFFFU);
}

TEST(DaedalusScriptErrors, HierarchyFieldsAndMessages) {
  using namespace skarda;
  // The hierarchy matters to handlers: catching DaedalusIllegalAccess also covers the seven access
  // errors derived from it. These checks fail at compile time if a class is moved.
  static_assert(std::is_base_of_v<Error, DaedalusScriptError>);
  static_assert(std::is_base_of_v<DaedalusScriptError, DaedalusSymbolNotFound>);
  static_assert(std::is_base_of_v<DaedalusScriptError, DaedalusMemberRegistrationError>);
  static_assert(std::is_base_of_v<DaedalusMemberRegistrationError, DaedalusInvalidRegistrationDataType>);
  static_assert(std::is_base_of_v<DaedalusScriptError, DaedalusIllegalAccess>);
  static_assert(std::is_base_of_v<DaedalusIllegalAccess, DaedalusIllegalTypeAccess>);
  static_assert(std::is_base_of_v<DaedalusIllegalAccess, DaedalusIllegalIndexAccess>);
  static_assert(std::is_base_of_v<DaedalusIllegalAccess, DaedalusIllegalConstAccess>);
  static_assert(std::is_base_of_v<DaedalusIllegalAccess, DaedalusIllegalInstanceAccess>);
  static_assert(std::is_base_of_v<DaedalusIllegalAccess, DaedalusIllegalContextType>);
  static_assert(std::is_base_of_v<DaedalusIllegalAccess, DaedalusNoContextError>);
  static_assert(std::is_base_of_v<DaedalusIllegalAccess, DaedalusUnboundMemberAccess>);

  World w;
  const DaedalusSymbol* id                                     = &w["C_REC.ID"];
  const DaedalusSymbol* fn                                     = &w["FN"];
  // Each function returns a plain Error, so the derived object is sliced down to its base. The
  // comparison therefore also shows that the message is stored in Error and does not depend on the
  // derived class.
  const std::pair<std::function<Error()>, std::string> cases[] = {
      {[] { return DaedalusScriptError("plain"); }, "plain"},
      {[] { return DaedalusIllegalAccess("as given"); }, "as given"},
      {[] { return DaedalusSymbolNotFound("mIxEd"); }, "symbol not found: mIxEd"},
      {[&] { return DaedalusMemberRegistrationError(id, "why"); }, "cannot register member C_REC.ID: why"},
      {[&] { return DaedalusInvalidRegistrationDataType(id, "float"); },
       "cannot register member C_REC.ID: wrong datatype: provided 'float' expected int"},
      {[&] { return DaedalusIllegalConstAccess(fn); }, "illegal mutable access of const symbol FN"},
      {[&] { return DaedalusIllegalInstanceAccess(id, 9); },
       "illegal access of member C_REC.ID which does not have the same parent class as the context instance "
       "(" +
           std::to_string(id->parent()) + " != 9)"},
  };
  for (const auto& [make, message] : cases) EXPECT_EQ(make().what(), message);

  // The remaining checks read the public fields that let a handler see the cause without parsing
  // the message.
  const DaedalusSymbolNotFound nf("Name");
  EXPECT_EQ(nf.name, "Name");
  const DaedalusInvalidRegistrationDataType dt(id, "string");
  EXPECT_EQ(dt.given, "string");
  EXPECT_EQ(dt.sym, id);
  EXPECT_EQ(DaedalusIllegalIndexAccess(id, 5).index, 5U);
  EXPECT_EQ(DaedalusIllegalInstanceAccess(id, 4).expected_parent, 4U);
  EXPECT_EQ(&DaedalusIllegalContextType(id, typeid(Other)).context_type, &typeid(Other));
}

TEST(DaedalusScriptErrors, NativeTypeNamesAreThePlatformNames) {
  // The virtual machine's messages expect the same mangled form.
  EXPECT_EQ(skarda::daedalus_native_type_name(typeid(skarda::DaedalusOpaqueInstance)),
            "N6skarda22DaedalusOpaqueInstanceE");
}
}  // namespace

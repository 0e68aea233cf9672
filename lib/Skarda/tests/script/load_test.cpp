/*
 * Checks how a script file is decoded into symbols and code, how symbols are found afterwards, and
 * what becomes of files that are cut or claim too much. Files are built in memory, often with
 * single words of a record overridden after the symbol was declared, and then loaded. The order of
 * declaration is the index in the symbol table, and many expectations use that index, so a symbol
 * inserted in the middle shifts them. Code is read from a single stream that instruction_at moves
 * and size leaves in place. Damaged input must end in a ParserError or in a script whose lost
 * parts read as zeros.
 */
#include <skarda/script.h>
#include <skarda_kit/byte_writer.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/script_builder.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusOpcode;
using skarda::DaedalusScript;
using skarda::DaedalusSymbol;
namespace Flag = skarda::DaedalusSymbolFlag;
using skarda_kit::ScriptBuilder;
using skarda_kit::ScriptRecord;

// The largest 32-bit word and also -1 in unsigned form, which is how a symbol reports that it has
// no parent, address, class size or member offset.
constexpr std::uint32_t all_ones = 0xFFFFFFFF;

TEST(DaedalusTypes, ValuesAliasesAndNames) {
  static_assert(DaedalusDataType::void_ == DaedalusDataType::VOID &&
                DaedalusDataType::instance == DaedalusDataType::INSTANCE);
  // The numbers are part of the file format, where a type is stored in four bits of the properties
  // word, so they cannot be rearranged.
  static_assert(static_cast<int>(DaedalusDataType::INSTANCE) == 7 &&
                static_cast<int>(DaedalusDataType::STRING) == 3);
  // A record has room for six flag bits, with values 1 to 32. access_trap and FUNC_LOCALS lie
  // above them and can never come from a file.
  static_assert(Flag::access_trap == 64 && Flag::FUNC_LOCALS == 128 && Flag::merged == 16 &&
                Flag::const_ == 1);
  static_assert(DaedalusOpcode::pushvv == DaedalusOpcode::PUSHVV &&
                static_cast<int>(DaedalusOpcode::GMOVI) == 80);
  EXPECT_EQ(skarda::DAEDALUS_DATA_TYPE_NAMES[0], "void");
  EXPECT_EQ(skarda::DAEDALUS_DATA_TYPE_NAMES[7], "instance");
  // Values without a name come from a bounded lookup, never from beyond the table.
  for (std::uint32_t v : {8U, 15U, 0x12345678U})
    EXPECT_EQ(skarda::daedalus_type_name(static_cast<DaedalusDataType>(v)), "unknown") << v;
  EXPECT_EQ(skarda::daedalus_type_name(DaedalusDataType::FUNCTION), "function");
}

// One form of record: declare must put the symbol under test first in the table, and check sees
// what the loader made of it.
struct RecordCase {
  const char* label;
  std::function<void(ScriptBuilder&)> declare;  // declares the symbol "S" (or nameless) as symbol 0
  std::function<void(const DaedalusSymbol&)> check;
};

TEST(DaedalusScriptLoad, DecodesEachRecordForm) {
  const RecordCase cases[] = {
      {"has-name 0 gives an empty name", [](ScriptBuilder& s) { s.nameless(DaedalusDataType::INT, 1); },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.name(), "");
         EXPECT_FALSE(sym.is_generated());
       }},
      {"leading 0xFF becomes $",
       [](ScriptBuilder& s) { s.int_var(ScriptBuilder::generated("INSTANCE_HELP")); },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.name(), "$INSTANCE_HELP");
         EXPECT_TRUE(sym.is_generated());
       }},
      {"count 2, INT, CONST",
       [](ScriptBuilder& s) {
         ScriptRecord r;
         r.name            = "S";
         // Count in bits 0 to 11, type in 12 to 15, flags from 16 on: 2, INT and CONST together
         // give 0x12002.
         r.properties_word = 2 | 2 << 12 | 1 << 16;
         r.type            = 2;  // tells the builder to write the values
         r.ints            = {5, 6};
         s.add(r);
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.count(), 2U);
         EXPECT_EQ(sym.type(), DaedalusDataType::INT);
         EXPECT_EQ(sym.flags(), Flag::CONST);
         EXPECT_EQ(sym.get_int(1), 6);
       }},
      {"count 3, INT, MEMBER: no value, the parent follows the five words",
       [](ScriptBuilder& s) {
         ScriptRecord r;
         r.name            = "S";
         // Bit 18 is the third flag bit, value 4 for MEMBER, so the word is 0x42003.
         r.properties_word = 3 | 2 << 12 | 1 << 18;
         r.flags           = Flag::MEMBER;  // the builder writes no value either way
         r.parent_index    = 77;
         r.offset_word     = 24;
         s.add(r);
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.count(), 3U);
         EXPECT_EQ(sym.flags(), Flag::MEMBER);
         // A parent index is kept as read, even though 77 lies beyond the end of this table; the
         // loader does not check it against the other symbols.
         EXPECT_EQ(sym.parent(), 77U);
         EXPECT_EQ(sym.offset_as_member(), 24U);
         // A member holds no values of its own, as they live in the instances of its class.
         EXPECT_EQ(sym.held_elements(), 0U);
       }},
      {"bits 22-31 are ignored",
       [](ScriptBuilder& s) {
         s.int_const("S", {9});
         // Fills all ten bits above the flags, which makes the type, count and flags wrong if any
         // of them is taken without a mask.
         s.record(0).high_bits = 0x3FF;
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.count(), 1U);
         EXPECT_EQ(sym.flags(), Flag::CONST);
         EXPECT_EQ(sym.get_int(0), 9);
       }},
      {"the unnamed flag bit 32 stays",
       [](ScriptBuilder& s) {
         s.int_var("S");
         s.record(0).flags = 32 | Flag::MERGED;
       },
       [](const DaedalusSymbol& sym) {
         // 16 for merged plus the unnamed 32: a flag bit without a name is kept and not filtered
         // out.
         EXPECT_EQ(sym.flags(), 48U);
         EXPECT_TRUE(sym.is_merged());
       }},
      {"offset word of a class is its size",
       [](ScriptBuilder& s) {
         s.class_("S", 800);
         // The size of a class comes from the offset word, while this word behind the five source
         // words is its class offset. Different numbers show that the two are not mixed up.
         s.record(0).word = 33;
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.class_size(), 800U);
         EXPECT_EQ(sym.class_offset(), 33);
         EXPECT_EQ(sym.offset_as_member(), all_ones);
       }},
      {"offset word of a function is its return type",
       [](ScriptBuilder& s) {
         s.function("S", DaedalusDataType::STRING);
         // A label alone is enough to give the function an address; loading does not decode the
         // code, so none has to follow.
         s.code().label("S");
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.rtype(), DaedalusDataType::STRING);
         EXPECT_TRUE(sym.has_return());
         // The same word has one meaning per kind of symbol, and the accessors for the other
         // meanings must keep their unset value.
         EXPECT_EQ(sym.class_size(), all_ones);
       }},
      {"offset word of anything else is dropped",
       [](ScriptBuilder& s) {
         s.float_var("S");
         s.record(0).offset_word = 5;
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.class_size(), all_ones);
         EXPECT_EQ(sym.offset_as_member(), all_ones);
         EXPECT_EQ(sym.rtype(), DaedalusDataType::VOID);
       }},
      {"source words are masked",
       [](ScriptBuilder& s) {
         s.int_var("S");
         // File index, first line and line count keep their low 19 bits, the two character fields
         // their low 24. So 0x80001 becomes 1 and 0x1000002 becomes 2.
         s.record(0).source = {all_ones, 0x80001, all_ones, 0x1000002, all_ones};
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.file_index(), 0x7FFFFU);
         EXPECT_EQ(sym.line_start(), 1U);
         EXPECT_EQ(sym.line_count(), 0x7FFFFU);
         EXPECT_EQ(sym.char_start(), 2U);
         EXPECT_EQ(sym.char_count(), 0xFFFFFFU);
       }},
      {"float array",
       [](ScriptBuilder& s) {
         s.float_const("S", {1.5F, -2.0F});
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.get_float(0), 1.5F);
         EXPECT_EQ(sym.get_float(1), -2.0F);
       }},
      {"strings are unescaped",
       [](ScriptBuilder& s) {
         // In the file the second text is four characters long. Backslash and t become one tab,
         // but backslash and x are no known escape and both stay, which leaves three.
         s.string_const("S", {"a\\nb", "\\t\\x"});
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.get_string(0), "a\nb");
         EXPECT_EQ(sym.get_string(1), "\t\\x");
       }},
      {"prototype address",
       [](ScriptBuilder& s) {
         s.prototype("S", "", "L");
         s.record(0).parent_name.clear();
         // NOP is one byte long, so the label behind it is address 1.
         s.code().op(DaedalusOpcode::NOP).label("L");
       },
       [](const DaedalusSymbol& sym) { EXPECT_EQ(sym.address(), 1U); }},
      {"instance address and an empty reference",
       [](ScriptBuilder& s) {
         s.instance("S", "", "L");
         s.record(0).parent_name.clear();
         // Two bytes of filler put L at address 2. They are never decoded here.
         s.code().raw({1, 2}).label("L");
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.address(), 2U);
         // The cast is needed because the check receives a const symbol and get_instance cannot be
         // called on one. Reading the empty reference changes nothing.
         EXPECT_EQ(const_cast<DaedalusSymbol&>(sym).get_instance(), nullptr);
       }},
      {"function variable owns one element whatever its count",
       [](ScriptBuilder& s) {
         // A function variable holds one number in memory, starting at 0, even with a count of 3.
         // The word from the file becomes its address and not its value.
         s.function_var("S", 3);
         s.record(0).word = 1234;
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(sym.count(), 3U);
         EXPECT_EQ(sym.held_elements(), 1U);
         EXPECT_EQ(sym.get_int(0), 0);
         EXPECT_EQ(sym.address(), 1234U);
       }},
      {"constant function owns no array",
       [](ScriptBuilder& s) {
         s.function("S", DaedalusDataType::VOID, {{"A", DaedalusDataType::INT}});
         s.code().label("S");
       },
       [](const DaedalusSymbol& sym) {
         // For a function the count is the number of its parameters, here A, and says nothing
         // about stored values.
         EXPECT_EQ(sym.count(), 1U);
         EXPECT_EQ(sym.held_elements(), 0U);
       }},
      {"types 8-15 are kept and read no value",
       [](ScriptBuilder& s) {
         s.int_var("S", 2);
         // No value words follow a type above 7, so the parent comes right after the source words.
         // A loader that expected two ints here would take the parent and the start of NEXT for
         // them.
         s.record(0).type         = 12;
         s.record(0).parent_index = 3;
       },
       [](const DaedalusSymbol& sym) {
         EXPECT_EQ(static_cast<std::uint32_t>(sym.type()), 12U);
         EXPECT_EQ(sym.parent(), 3U);
         EXPECT_EQ(sym.held_elements(), 0U);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptBuilder s;
    c.declare(s);
    s.int_const("NEXT", {42});  // shows the record ended where it should
    const DaedalusScript script = s.load();
    // declare may add further symbols, as the function with a parameter does, so the size is
    // compared with the builder's and NEXT is taken from the back. ASSERT keeps the lines below
    // from indexing a table that came out short.
    ASSERT_EQ(script.symbols().size(), s.size());
    c.check(script.symbols()[0]);
    EXPECT_EQ(script.symbols()[0].index(), 0U);
    // If the first record were read too short or too long, every later read would be shifted and
    // this value would be wrong.
    EXPECT_EQ(script.symbols().back().get_int(0), 42);
  }
}

TEST(DaedalusScriptLoad, RepairsStringConstantsCutByCarriageReturn) {
  // "abc\r" ends the line at CR; LF and the real parent FF FF FF FF are left, so the parent
  // first reads 0A FF FF FF, whose low byte is whitespace.
  ScriptBuilder s;
  // The file holds "abc", CR, LF and then the parent. Lines end at CR as well as at LF, so the LF
  // is left over and moves the parent by one byte.
  s.string_const("TEXT", {"abc\r"});
  s.int_const("NEXT", {42});
  skarda_kit::LogCapture log;
  const DaedalusScript script = s.load();
  EXPECT_EQ(script.symbols()[0].get_string(0), "abc");
  // The search finds the four FF bytes one position further on. With them the parent is right
  // again and the next record starts where it should, as the check on NEXT shows.
  EXPECT_EQ(script.symbols()[0].parent(), all_ones);
  EXPECT_EQ(script.symbols()[1].get_int(0), 42);
  // A repair that succeeds is silent; only a search that finds nothing logs a warning.
  EXPECT_TRUE(log.entries().empty());
}

// The search may run only where a cut text can be the cause: a constant string that is no member
// and whose parent starts with a whitespace byte. For other symbols a parent such as 32 is an
// ordinary index.
TEST(DaedalusScriptLoad, RepairOnlyForConstantNonMemberStringsWithWhitespaceParent) {
  struct Case {
    const char* label;
    std::uint32_t flags;
    std::uint32_t type;
    // Written to the file with the low byte first, so 0x20 is read as a space and 0x41 as the
    // letter A.
    std::uint32_t parent_word;
    bool warned;
  };
  // A parent with a whitespace low byte and no -1 nearby: only a repairable symbol searches
  // (and warns); the parent read first is kept either way.
  const Case cases[] = {
      {"constant string searches", Flag::CONST, 3, 0x00000020, true},
      {"string variable does not", 0, 3, 0x00000020, false},
      {"constant int does not", Flag::CONST, 2, 0x00000020, false},
      {"no whitespace, no search", Flag::CONST, 3, 0x00000041, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptBuilder s;
    ScriptRecord r;
    r.name        = "S";
    r.flags       = c.flags;
    r.type        = c.type;
    r.count       = 1;
    // Texts and ints are both filled in so that one record serves every row; the type decides
    // which of them the builder writes.
    r.strings     = {"x"};
    r.ints        = {0};
    r.parent_word = c.parent_word;
    s.add(r);
    s.int_const("NEXT", {42});
    skarda_kit::LogCapture log;
    const DaedalusScript script = s.load();
    EXPECT_EQ(script.symbols()[0].parent(), c.parent_word);
    // A search that fails has to put the stream back behind the parent, or NEXT would be read from
    // the wrong byte.
    EXPECT_EQ(script.symbols()[1].get_int(0), 42);
    // Filtered by level and category, so other log output cannot disturb the comparison.
    const auto warnings = log.texts(skarda::LogLevel::WARNING, "DaedalusSymbol");
    if (c.warned) {
      EXPECT_EQ(warnings, std::vector<std::string>{
                              "Heuristic: No valid endpoint found. Aborting search. Issues might arise."});
    } else {
      EXPECT_TRUE(warnings.empty());
    }
  }
}

// A backslash counts only together with the n or t right after it. Two backslashes and an n
// therefore become one backslash and a newline, since the first does not escape the second. A
// backslash at the very end has no partner and must stay.
TEST(SrInternalEscape, TurnsOnlyNewlineAndTabEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\\nb", "a\nb"}, {"\\\\n", "\\\n"}, {"\\t", "\t"},      {"\\x\\", "\\x\\"},
      {"\\", "\\"},      {"", ""},          {"\\n\\n", "\n\n"}, {"plain", "plain"},
  };
  for (const auto& [in, out] : cases) {
    // The function changes its argument in place, so it works on a copy of the table entry.
    std::string s = in;
    skarda::sr_internal_escape(s);
    EXPECT_EQ(s, out) << in;
  }
}

// Names and addresses have separate indexes. Every symbol is entered by name, with the later of
// two equal names winning, but by address only functions, prototypes and instances that have code
// of their own.
TEST(DaedalusScriptLookup, NameIndexAddressIndexAndTableIndex) {
  ScriptBuilder s;
  s.nameless();           // 0
  s.nameless();           // 1: owns the empty name
  s.int_var("TWICE");     // 2
  s.int_var("TWICE");     // 3: wins
  s.int_var("lower");     // 4
  s.function("F");        // 5: CONST, entered at 0
  s.function_var("VAR");  // 6: not entered
  // The word of a function variable looks like an address. Had it been entered, the lookup of
  // address 7 below would return this symbol.
  s.record(6).word = 7;
  s.function("MEMBERFN", DaedalusDataType::VOID, {}, "M");  // 7: MEMBER, not entered
  s.record(7).flags |= Flag::MEMBER;
  s.prototype("P", "F", "PL");        // 8
  s.instance("I", "P", "IL", false);  // 9: entered although not CONST
  // One-byte RSR instructions put F at 0 and PL at 1, while IL and M share address 2. That address
  // must lead to the instance, as the function marked MEMBER is left out.
  s.code().label("F").op(DaedalusOpcode::RSR).label("PL").op(DaedalusOpcode::RSR).label("IL").label("M");
  s.code().op(DaedalusOpcode::RSR);
  DaedalusScript script = s.load();

  EXPECT_EQ(script.find_symbol_by_name(""), &script.symbols()[1]);
  EXPECT_EQ(script.find_symbol_by_name("twice"), &script.symbols()[3]);
  EXPECT_EQ(script.find_symbol_by_index(2)->name(), "TWICE");
  // Only the query is upper-cased and the stored name is not, so a symbol whose name has
  // lower-case letters in the file cannot be found by name.
  EXPECT_EQ(script.find_symbol_by_name("lower"), nullptr);
  EXPECT_EQ(script.find_symbol_by_name("f"), &script.symbols()[5]);
  // Index 10 is one past the last symbol, the nearest value that must give null.
  EXPECT_EQ(script.find_symbol_by_index(10), nullptr);
  EXPECT_EQ(script.find_symbol_by_index(all_ones), nullptr);

  EXPECT_EQ(script.find_symbol_by_address(0), &script.symbols()[5]);
  EXPECT_EQ(script.find_symbol_by_address(1), &script.symbols()[8]);
  EXPECT_EQ(script.find_symbol_by_address(2), &script.symbols()[9]);
  EXPECT_EQ(script.find_symbol_by_address(7), nullptr);  // the function variable's word

  // The lookups have a const form as well, which must agree with the other one.
  const DaedalusScript& constant = script;
  EXPECT_EQ(constant.find_symbol_by_name("I"), &constant.symbols()[9]);
  EXPECT_EQ(constant.find_symbol_by_address(1)->name(), "P");
}

TEST(DaedalusScriptLookup, UpperCasingIsPlainAscii) {
  ScriptBuilder s;
  s.int_var("\xE4X");  // a Latin-1 byte that a locale might upper-case
  s.int_var("\xC4X");
  const DaedalusScript script = s.load();
  // Only the x is raised. A locale that turns E4 into C4 would send this query to the second
  // symbol instead.
  EXPECT_EQ(script.find_symbol_by_name("\xE4x"), &script.symbols()[0]);
  EXPECT_EQ(script.find_symbol_by_name("\xC4X"), &script.symbols()[1]);
}

TEST(DaedalusScriptLookup, EverySymbolOfALargeTableIsFoundByNameAndAddress) {
  // Thousands of names and addresses, as a game script has: every one is found, in any case of
  // the query, and names and addresses that are not there are not.
  constexpr int variables = 2000, functions = 500;
  ScriptBuilder s;
  for (int i = 0; i < variables; ++i) s.int_var("V" + std::to_string(i));
  for (int i = 0; i < functions; ++i) {
    const std::string name = "FUNC_" + std::to_string(i);
    s.function(name);
    // The builder finds the address through a label with the function's name, so each function
    // needs its own label before its code.
    s.code().label(name).op(DaedalusOpcode::RSR);
  }
  const DaedalusScript script = s.load();
  // ASSERT, because the loops below index the table up to this size.
  ASSERT_EQ(script.symbols().size(), std::size_t{variables + functions});
  for (int i = 0; i < variables; ++i) {
    const DaedalusSymbol* sym = script.find_symbol_by_name("v" + std::to_string(i));
    ASSERT_NE(sym, nullptr) << i;
    EXPECT_EQ(sym->index(), std::uint32_t(i));
  }
  for (int i = 0; i < functions; ++i) {
    // The functions were declared after the variables, so function i stands at 2000 + i.
    const DaedalusSymbol& f = script.symbols()[std::size_t{variables} + i];
    EXPECT_EQ(script.find_symbol_by_name("func_" + std::to_string(i)), &f);
    // Each function is one RSR, a byte long.
    EXPECT_EQ(f.address(), std::uint32_t(i));
    EXPECT_EQ(script.find_symbol_by_address(f.address()), &f);
  }
  // Near misses: bare prefixes, the number just past the last one, a name with an extra letter and
  // one with a trailing blank. A comparison that stops early or trims would find some of them.
  for (const char* missing : {"", "V", "V2000", "V1X", "FUNC_", "FUNC_500", "V0 "})
    EXPECT_EQ(script.find_symbol_by_name(missing), nullptr) << missing;
  // 500 one-byte functions fill addresses 0 to 499, which makes 500 the first address without a
  // symbol.
  for (std::uint32_t address : {std::uint32_t(functions), all_ones, 0x80000000U})
    EXPECT_EQ(script.find_symbol_by_address(address), nullptr) << address;

  // A script that was never loaded has to answer lookups with null, not fail.
  const DaedalusScript empty;
  EXPECT_EQ(empty.find_symbol_by_name(""), nullptr);
  EXPECT_EQ(empty.find_symbol_by_address(0), nullptr);
}

TEST(DaedalusScriptLookup, ParametersAndLocals) {
  ScriptBuilder s;
  // Ten variables in front move the function away from index 0, so positions counted from the
  // start of the table instead of from the function would be wrong.
  for (int i = 0; i < 10; ++i) s.int_var("V" + std::to_string(i));
  s.function("FN", DaedalusDataType::INT,
             {{"A", DaedalusDataType::INT}, {"B", DaedalusDataType::STRING}});  // 10
  s.local("FN", "X", DaedalusDataType::INT);                                    // 13
  s.local("FN", "Y", DaedalusDataType::FLOAT);
  s.int_var("FNX.Z");  // shares the prefix but not the dot
  s.function("LAST", DaedalusDataType::VOID, {{"P", DaedalusDataType::INT}});
  s.function("LONG");  // its count below claims more parameters than the table has
  s.int_var("LONG.P");
  // The count of a function says how many of the symbols right after it are parameters. LONG
  // stands at 18 in a table of 20, so a count of 5 reaches past the end and only LONG.P can be
  // returned.
  s.record("LONG").count = 5;
  s.code().label("FN").label("LAST").label("LONG");
  DaedalusScript script = s.load();

  const DaedalusSymbol* fn = script.find_symbol_by_name("FN");
  ASSERT_EQ(fn->index(), 10U);
  const auto params = script.find_parameters_for_function(fn);
  ASSERT_EQ(params.size(), 2U);
  EXPECT_EQ(params[0].name(), "FN.A");
  EXPECT_EQ(params[1].name(), "FN.B");

  // Locals start behind the parameters, at 10 + 1 + 2 = 13, and go on for as long as names begin
  // with "FN." and its dot.
  const auto locals = script.find_locals_for_function(fn);
  ASSERT_EQ(locals.size(), 2U);
  EXPECT_EQ(locals[0].index(), 13U);
  EXPECT_EQ(locals[1].name(), "FN.Y");

  // LAST's parameter does not end the table, but the next symbol is no local of it.
  EXPECT_TRUE(script.find_locals_for_function(script.find_symbol_by_name("LAST")).empty());

  // The span stops at the end of the table; the locals start past it.
  const DaedalusSymbol* lng = script.find_symbol_by_name("LONG");
  EXPECT_EQ(script.find_parameters_for_function(lng).size(), 1U);
  EXPECT_TRUE(script.find_locals_for_function(lng).empty());
  const DaedalusScript& constant = script;
  EXPECT_EQ(constant.find_parameters_for_function(lng).size(), 1U);
}

TEST(DaedalusScriptLookup, ParametersEndingTheTableLeaveNoLocals) {
  ScriptBuilder s;
  s.function("F", DaedalusDataType::VOID, {{"A", DaedalusDataType::INT}});
  s.code().label("F");
  DaedalusScript script = s.load();
  // The function is 0 and its parameter 1, so the search for locals would start at index 2, which
  // is already the size of the table.
  EXPECT_EQ(script.find_parameters_for_function(&script.symbols()[0]).size(), 1U);
  EXPECT_TRUE(script.find_locals_for_function(&script.symbols()[0]).empty());
}

TEST(DaedalusScriptLookup, ClassMembersAndInstancesOfAClass) {
  ScriptBuilder s;
  s.class_("C_NPC");                                    // 0
  s.member("C_NPC", "ID", DaedalusDataType::INT);       // 1
  s.class_("C_ITEM");                                   // 2
  s.member("C_ITEM", "X", DaedalusDataType::INT);       // 3
  s.member("C_NPC", "NAME", DaedalusDataType::STRING);  // 4
  s.int_var("LOOSE");                                   // 5: parent 0 but no MEMBER
  s.record(5).parent_index = 0;
  s.prototype("P_NPC", "C_NPC", "L");            // 6
  s.instance("DIRECT", "C_NPC", "L");            // 7
  s.instance("VIA_P", "P_NPC", "L");             // 8
  s.instance("NOT_CONST", "C_NPC", "L", false);  // 9
  s.instance("ITEM", "C_ITEM", "L");             // 10
  s.instance("EARLY", "LATE", "L");              // 11: prototype stands after it
  s.prototype("LATE", "C_NPC", "L");             // 12
  s.instance("AFTER", "LATE", "L");              // 13
  s.code().label("L");
  DaedalusScript script = s.load();

  // Members are picked by their parent index and the MEMBER flag, in table order. They need not
  // stand next to the class: NAME comes after all of C_ITEM, and LOOSE is left out although its
  // parent is 0.
  const auto members = script.find_class_members(script.symbols()[0]);
  ASSERT_EQ(members.size(), 2U);
  EXPECT_EQ(members[0]->name(), "C_NPC.ID");
  EXPECT_EQ(members[1]->name(), "C_NPC.NAME");
  EXPECT_EQ(script.symbols()[0].count(), 2U);

  std::vector<std::string> seen;
  script.enumerate_instances_by_class_name("c_npc", [&](DaedalusSymbol& sym) { seen.push_back(sym.name()); });
  // An instance counts if its parent is the class itself or a prototype of the class that stands
  // before it. That admits AFTER but not EARLY, though both name the prototype LATE. NOT_CONST
  // lacks the flag and ITEM belongs to the other class.
  EXPECT_EQ(seen, (std::vector<std::string>{"DIRECT", "VIA_P", "AFTER"}));

  bool called = false;
  // An unknown class name is no error: nothing is thrown and the callback is not called.
  script.enumerate_instances_by_class_name("C_NONE", [&](DaedalusSymbol&) { called = true; });
  EXPECT_FALSE(called);
}

TEST(DaedalusScriptLookup, TemporaryStringsSymbol) {
  ScriptBuilder s;
  for (int i = 0; i < 500; ++i) s.int_var("V" + std::to_string(i));
  DaedalusScript script = s.load();
  DaedalusSymbol* tmp   = script.add_temporary_strings_symbol();
  EXPECT_EQ(tmp->index(), 500U);
  // The new symbol is part of the table itself, so its index is the old size of 500 and the
  // pointer leads to that entry.
  EXPECT_EQ(tmp, &script.symbols()[500]);
  EXPECT_EQ(tmp->name(), "$CINDREL_FAKE_STRINGS");
  EXPECT_EQ(tmp->type(), DaedalusDataType::STRING);
  EXPECT_EQ(tmp->count(), 1U);
  EXPECT_EQ(tmp->get_string(0), "");
  EXPECT_EQ(tmp->flags(), 0U);
  EXPECT_TRUE(tmp->is_generated());
  EXPECT_EQ(tmp->address(), all_ones);
  EXPECT_EQ(tmp->parent(), all_ones);
  // It is reachable by index and by the returned pointer but is not entered in the name index, so
  // a caller has to keep the pointer.
  EXPECT_EQ(script.find_symbol_by_name("$CINDREL_FAKE_STRINGS"), nullptr);
  // grow adds to the count and does not set it: 1 + 2 gives 3.
  tmp->grow(2);
  EXPECT_EQ(tmp->count(), 3U);
}

TEST(DaedalusInstruction, DecodesEachOperandForm) {
  struct Case {
    // Plain numbers, converted below, because std::byte does not accept integers implicitly in a
    // list.
    std::vector<std::uint8_t> bytes;
    skarda::DaedalusInstruction expected;
  };
  using I            = skarda::DaedalusInstruction;
  // The fields are opcode, address, symbol, immediate, index and size. Operands are stored low
  // byte first, so 10 20 00 00 is 0x2010. Jumps fill address, pushes and moves fill symbol, and
  // PUSHVV alone has a further byte for the index, which makes it 6 long. A byte without a named
  // opcode is an instruction of size 1, and the four nines after 0x0A are not its operand.
  const Case cases[] = {
      {{0xF5, 0x07, 0, 0, 0, 0x02}, I{DaedalusOpcode::PUSHVV, 0, 7, 0, 2, 6}},
      {{0x2D}, I{DaedalusOpcode::NOP, 0, 0, 0, 0, 1}},
      {{0x3D, 0x10, 0x20, 0, 0}, I{DaedalusOpcode::BL, 0x2010, 0, 0, 0, 5}},
      {{0x4B, 1, 0, 0, 0}, I{DaedalusOpcode::B, 1, 0, 0, 0, 5}},
      {{0x4C, 2, 0, 0, 0}, I{DaedalusOpcode::BZ, 2, 0, 0, 0, 5}},
      {{0x3E, 3, 0, 0, 0}, I{DaedalusOpcode::BE, 0, 3, 0, 0, 5}},
      {{0x41, 4, 0, 0, 0}, I{DaedalusOpcode::PUSHV, 0, 4, 0, 0, 5}},
      {{0x43, 5, 0, 0, 0}, I{DaedalusOpcode::PUSHVI, 0, 5, 0, 0, 5}},
      {{0x50, 6, 0, 0, 0}, I{DaedalusOpcode::GMOVI, 0, 6, 0, 0, 5}},
      {{0x40, 0xFF, 0xFF, 0xFF, 0xFF}, I{DaedalusOpcode::PUSHI, 0, 0, -1, 0, 5}},
      {{0x0A, 9, 9, 9, 9}, I{static_cast<DaedalusOpcode>(10), 0, 0, 0, 0, 1}},
      {{0xFF}, I{static_cast<DaedalusOpcode>(0xFF), 0, 0, 0, 0, 1}},
      {{0x4A}, I{DaedalusOpcode::MOVVI, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    std::vector<std::byte> b;
    for (auto v : c.bytes) b.push_back(std::byte(v));
    auto r       = skarda::Read::from(&b);
    const auto i = skarda::DaedalusInstruction::decode(r.get());
    SCOPED_TRACE(int(c.bytes[0]));
    EXPECT_EQ(i.op, c.expected.op);
    EXPECT_EQ(i.address, c.expected.address);
    EXPECT_EQ(i.symbol, c.expected.symbol);
    EXPECT_EQ(i.immediate, c.expected.immediate);
    EXPECT_EQ(i.index, c.expected.index);
    EXPECT_EQ(i.size, c.expected.size);
    // The stream must move by exactly the reported size, also when more bytes follow.
    EXPECT_EQ(r->tell(), c.expected.size);
  }
}

TEST(DaedalusScriptCode, InstructionAtSizeAndThePastTheEndRule) {
  ScriptBuilder s;
  s.int_var("X");
  // The instructions start at 0, 5, 10 and 11, and the code ends at 12.
  s.code().pushv("X").pushi(3).op(DaedalusOpcode::ADD).op(DaedalusOpcode::RSR);
  const DaedalusScript script = s.load();
  ASSERT_EQ(script.size(), 12U);

  auto i = script.instruction_at(5);
  EXPECT_EQ(i.op, DaedalusOpcode::PUSHI);
  EXPECT_EQ(i.immediate, 3);
  // The stream stays after the instruction; size() puts it back where it was.
  EXPECT_EQ(script.size(), 12U);
  EXPECT_EQ(script.instruction_at(0).symbol, 0U);
  EXPECT_EQ(script.instruction_at(11).op, DaedalusOpcode::RSR);

  // At and past the end: ADD of one byte, not the instruction at the old position.
  for (std::uint32_t address : {12U, 13U, 1000U, all_ones}) {
    (void)script.instruction_at(5);
    const auto past = script.instruction_at(address);
    EXPECT_EQ(past.op, DaedalusOpcode::ADD) << address;
    EXPECT_EQ(past.size, 1U) << address;
    // An immediate of 0 shows that nothing of the PUSHI 3 decoded just before is carried over.
    EXPECT_EQ(past.immediate, 0) << address;
  }
  EXPECT_EQ(script.size(), 12U);

  // Without a load there is no code at all, and both calls still have to give an answer.
  const DaedalusScript empty;
  EXPECT_EQ(empty.size(), 0U);
  EXPECT_EQ(empty.instruction_at(0).size, 1U);
}

/// Takes a loaded script over by move, as the virtual machine does, and shows the code stream.
struct Machine : DaedalusScript {
  explicit Machine(DaedalusScript&& s) : DaedalusScript(std::move(s)) {}
  // The stream is not open to outside callers, so a derived class is needed to see where it
  // stands.
  [[nodiscard]] std::size_t position() const { return _m_text->tell(); }
};

TEST(DaedalusScriptCode, DecodingLeavesTheStreamAfterTheInstructionAndSizeRestoresIt) {
  ScriptBuilder s;
  s.int_var("X");
  // NOP is byte 0, PUSHVV takes bytes 1 to 6 and RSR is byte 7, eight bytes in all.
  s.code().op(DaedalusOpcode::NOP).pushvv("X", 1).op(DaedalusOpcode::RSR);
  Machine m(s.load());
  (void)m.instruction_at(1);
  EXPECT_EQ(m.position(), 7U);
  EXPECT_EQ(m.size(), 8U);
  // size has to restore the position, as a caller may ask for it between two decoding steps.
  EXPECT_EQ(m.position(), 7U);
  (void)m.instruction_at(50);
  // An address past the end leaves the stream at the end of the code. Reads there give zeros, and
  // opcode 0 is ADD.
  EXPECT_EQ(m.position(), 8U);
}

TEST(DaedalusScriptLoad, LeavesTheStreamAfterTheScript) {
  // A script read out of a larger stream leaves what follows it to the next reader.
  ScriptBuilder s;
  s.int_const("X", {5});
  s.string_const("T", {"text"});
  s.code().op(DaedalusOpcode::RSR);
  std::vector<std::byte> bytes = s.build();
  const std::size_t script_size = bytes.size();
  for (const char c : std::string("TAIL")) bytes.push_back(std::byte(c));
  const auto in = skarda::Read::from(&bytes);
  DaedalusScript script;
  script.load(in.get());
  // The code is the last part of a script, and its stored size decides where loading stops, not
  // the end of the stream.
  EXPECT_EQ(in->tell(), script_size);
  EXPECT_EQ(in->read_string(4), "TAIL");
  EXPECT_EQ(script.find_symbol_by_name("T")->get_string(0), "text");
}

TEST(DaedalusScriptLoad, MovesWithoutMovingSymbols) {
  static_assert(!std::is_copy_constructible_v<DaedalusScript> && !std::is_copy_assignable_v<DaedalusScript>);
  ScriptBuilder s;
  s.int_const("X", {5});
  s.code().op(DaedalusOpcode::RSR);
  DaedalusScript first    = s.load();
  // Taken before both moves. Callers may hold such pointers for long, so moving a script must hand
  // over the symbol table as it is and not rebuild it.
  const DaedalusSymbol* x = first.find_symbol_by_name("X");
  DaedalusScript second   = std::move(first);
  EXPECT_EQ(second.find_symbol_by_name("X"), x);
  EXPECT_EQ(second.size(), 1U);
  DaedalusScript third;
  // Move assignment is a separate path from move construction and must keep the symbols in place
  // too.
  third = std::move(second);
  EXPECT_EQ(third.find_symbol_by_name("X"), x);
  EXPECT_EQ(x->get_int(0), 5);
}
}  // namespace

namespace {
using skarda::DaedalusDataType;
using skarda::DaedalusScript;
using skarda_kit::ScriptBuilder;

// A file whose count promises more than its bytes can hold, and the start of the error context
// that must name the count and, for elements, the symbol.
struct BadInputCase {
  const char* label;
  std::function<std::vector<std::byte>()> file;
  const char* context_start;
};

// These numbers come straight from the file, so each is compared with the bytes that are left.
// 4095 ints would need 16380 bytes, far more than the whole file has.
TEST(DaedalusScriptLoad, CountsBeyondTheBytesLeftRaiseParserError) {
  const BadInputCase cases[] = {
      {"4 G symbols in a few bytes",
       [] {
         ScriptBuilder s;
         s.symbol_count = 0xFFFFFFFF;
         return s.build();
       },
       "symbol count 4294967295"},
      {"one symbol more than the records",
       [] {
         ScriptBuilder s;
         s.int_var("A");
         // Behind the only record there is nothing but the size of the code, which is too little
         // for a second symbol.
         s.symbol_count = 2;
         return s.build();
       },
       "symbol count 2"},
      {"4 GiB of code",
       [] {
         ScriptBuilder s;
         s.code_size = 0xFFFFFFFF;
         return s.build();
       },
       "code size 4294967295"},
      {"code one byte short",
       [] {
         ScriptBuilder s;
         s.code().op(skarda::DaedalusOpcode::RSR);
         s.code_size = 2;
         return s.build();
       },
       "code size 2"},
      {"int elements beyond the end",
       [] {
         ScriptBuilder s;
         s.int_const("A", {1});
         s.record(0).count = 4095;
         return s.build();
       },
       "element count 4095 of symbol 0"},
      {"float elements beyond the end",
       [] {
         ScriptBuilder s;
         s.int_var("A");
         s.float_const("B", {1});
         s.record(1).count = 100;
         return s.build();
       },
       "element count 100 of symbol 1"},
      {"string elements beyond the end",
       [] {
         ScriptBuilder s;
         s.string_const("A", {"x"});
         // The shortest text still takes a byte for its line end, so 4095 of them cannot fit
         // either.
         s.record(0).count = 4095;
         return s.build();
       },
       "element count 4095 of symbol 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      (void)skarda_kit::load_script(c.file());
      ADD_FAILURE() << "loaded";
    } catch (const skarda::ParserError& e) {
      EXPECT_EQ(e.resource_type, "DaedalusScript");
      // Must be an ASSERT, as the next line reads through the optional.
      ASSERT_TRUE(e.context.has_value());
      // Searching backwards from position 0 can match only at the very start, so this tests for a
      // prefix and leaves the rest of the message free.
      EXPECT_EQ(e.context->rfind(c.context_start, 0), 0U) << *e.context;
    }
  }
}

// Only counts are held against the remaining bytes. Where a file merely ends early, reads past the
// end give zeros and texts stop at the last byte.
TEST(DaedalusScriptLoad, OtherwiseCutFilesLoadWithZerosAndEmptyTexts) {
  ScriptBuilder s;
  s.string_const("TEXT", {std::string(200, 'x')});
  const auto whole = s.build();
  // Cut in the middle of the text: the rest of the record, the code size and the code read as 0.
  const DaedalusScript script = skarda_kit::load_script(skarda_kit::truncated(whole, whole.size() - 120));
  ASSERT_EQ(script.symbols().size(), 1U);
  // version, N, table, has-name, "TEXT\n", offset word, properties, five source words
  const std::size_t text_start = 1 + 4 + 4 + 4 + 5 + 4 + 4 + 20;
  // The file has 255 bytes and the cut leaves 135. The text starts at 46, so 89 of its 200 letters
  // remain, without a line end.
  EXPECT_EQ(script.symbols()[0].get_string(0), std::string(whole.size() - 120 - text_start, 'x'));
  // Zero and not -1: the parent was lost with the cut, so the symbol now seems to belong to symbol
  // 0.
  EXPECT_EQ(script.symbols()[0].parent(), 0U);
  EXPECT_EQ(script.size(), 0U);
}

// Cuts one small file with many kinds of record at every length, so that each field is at some
// point the one that is incomplete. An exception other than ParserError leaves the loop and fails
// the test.
TEST(DaedalusScriptLoad, EveryTruncationLoadsOrRaisesParserError) {
  ScriptBuilder s;
  s.class_("C", 8);
  s.member("C", "M", DaedalusDataType::STRING, 2);
  // The text ending in CR makes the loader search for the parent, so that search also runs at the
  // end of a cut file.
  s.string_const("S", {"a\\nb", "c\r"});
  s.float_const("F", {1, 2});
  s.function("FN", DaedalusDataType::INT, {{"P", DaedalusDataType::STRING}});
  s.local("FN", "L", DaedalusDataType::INT, 3);
  s.prototype("P", "C");
  s.instance("I", "P");
  s.code().label("FN").pushv("FN.P").op(skarda::DaedalusOpcode::RSR).label("P").label("I").pushi(1);
  s.code().op(skarda::DaedalusOpcode::RSR);
  const auto whole = s.build();
  // Keeps the warnings of failed searches out of the test output while it is in scope.
  skarda_kit::LogCapture quiet;
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    try {
      const DaedalusScript script = skarda_kit::load_script(skarda_kit::truncated(whole, n));
      // Missing bytes read as zero, so a cut inside the symbol count can only make it smaller than
      // 9.
      EXPECT_LE(script.symbols().size(), 9U);
    } catch (const skarda::ParserError&) {
    }
  }
  // The uncut file must load with all nine symbols, otherwise the loop could pass with every
  // length rejected.
  EXPECT_EQ(skarda_kit::load_script(whole).symbols().size(), 9U);
}
}  // namespace

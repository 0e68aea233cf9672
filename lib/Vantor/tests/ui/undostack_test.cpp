/*
 * Runs insert, replace and erase commands on a TextModel through an UndoStack and checks the text,
 * the bytes each command keeps and the lengths of both histories. A command is handed to push,
 * which applies it at once; undo moves it to the redo history and redo moves it back. The stack's
 * own tests use ThrowingCommand, whose shared switches count the live commands and make redo or
 * undo throw on demand.
 */
#include <Vantor/ui/textmodel.h>
#include <Vantor/ui/undostack.h>
#include <vantor_kit/throwingcommand.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace Vantor;
using C     = TextModel::Cursor;
using Stack = UndoStack<TextModel>;
using vantor_kit::CommandSwitches;
using vantor_kit::ThrowingCommand;

namespace Vantor {

struct UndoStackTestAccess {
  static std::size_t done(const Stack& s) { return s.stk.size(); }
  static std::size_t undone(const Stack& s) { return s.undoStk.size(); }
};

struct TextCommandTestAccess {
  static std::string txt(const TextModel::CommandInsert& c) { return c.txt; }
  static std::string txtShort(const TextModel::CommandInsert& c) { return c.txtShort; }
  static std::string txt(const TextModel::CommandReplace& c) { return c.txt; }
  static std::string txtShort(const TextModel::CommandReplace& c) { return c.txtShort; }
  static std::string prev(const TextModel::CommandReplace& c) { return c.prev; }
  static std::string prev(const TextModel::CommandErase& c) { return c.prev; }
  static std::string prevShort(const TextModel::CommandErase& c) { return c.prevShort; }
  static C begin(const TextModel::CommandReplace& c) { return c.begin; }
  static C end(const TextModel::CommandReplace& c) { return c.end; }
  static C begin(const TextModel::CommandErase& c) { return c.begin; }
  static C end(const TextModel::CommandErase& c) { return c.end; }
  // Looks at all three bytes, because a conversion to a string stops at the first zero and would
  // hide leftovers behind it.
  static bool shortIsZero(const TextModel::CommandInsert& c) {
    return c.txtShort[0] == 0 && c.txtShort[1] == 0 && c.txtShort[2] == 0;
  }
};

}  // namespace Vantor

namespace {

using A = TextCommandTestAccess;

TEST(TextCommands, ShortTextsLiveInTheArray) {
  struct Case {
    const char* text;
    bool isShort;
  };
  // The limit counts bytes, not characters: \xC3\xA9 is one character of two bytes and still fits,
  // while the three bytes of abc do not.
  const Case cases[] = {{"", true}, {"a", true}, {"\xC3\xA9", true}, {"abc", false}, {"longer text", false}};
  for (const Case& k : cases) {
    const TextModel::CommandInsert ins(k.text, C{0, 0});
    EXPECT_EQ(A::txtShort(ins), k.isShort ? k.text : "") << k.text;
    EXPECT_EQ(A::txt(ins), k.isShort ? "" : k.text) << k.text;
    if (!k.isShort) {
      EXPECT_TRUE(A::shortIsZero(ins));
    }
    const TextModel::CommandReplace rep(k.text, C{0, 0}, C{0, 0});
    EXPECT_EQ(A::txtShort(rep), k.isShort ? k.text : "") << k.text;
    EXPECT_EQ(A::txt(rep), k.isShort ? "" : k.text) << k.text;
  }
  const TextModel::CommandInsert null(nullptr, C{0, 0});
  EXPECT_TRUE(A::shortIsZero(null));

  // Replace and erase order their cursors.
  const TextModel::CommandReplace rep("x", C{2, 1}, C{0, 5});
  // The line decides before the offset: {0, 5} comes first although its offset is larger than the
  // 1 in {2, 1}.
  EXPECT_EQ(A::begin(rep), (C{0, 5}));
  EXPECT_EQ(A::end(rep), (C{2, 1}));
  const TextModel::CommandErase er(C{1, 0}, C{0, 3});
  EXPECT_EQ(A::begin(er), (C{0, 3}));
  EXPECT_EQ(A::end(er), (C{1, 0}));
}

TEST(TextCommands, RedoAndUndoThroughTheStack) {
  TextModel m("ab\ncd");
  Stack st;

  // A two-byte character goes in and comes out as exactly those two bytes.
  st.push(m, new TextModel::CommandInsert("\xC3\xA9", C{1, 1}));
  // The literal is split because a hex escape takes all the hex digits after it: \xA9d would be
  // read as one escape.
  EXPECT_STREQ(m.c_str(),
               "ab\nc\xC3\xA9"
               "d");
  st.undo(m);
  EXPECT_STREQ(m.c_str(), "ab\ncd");
  st.redo(m);
  EXPECT_STREQ(m.c_str(),
               "ab\nc\xC3\xA9"
               "d");
  st.undo(m);

  // A replace undone gives back what it replaced, short or long.
  auto* rep = new TextModel::CommandReplace("XYZW", C{0, 1}, C{1, 1});
  // The stack owns rep from here on. The undo below moves it to the redo history and the push
  // after that destroys it, so prev has to be read before then.
  st.push(m, rep);
  EXPECT_STREQ(m.c_str(), "aXYZWd");
  EXPECT_EQ(A::prev(*rep), "b\nc");
  st.undo(m);
  EXPECT_STREQ(m.c_str(), "ab\ncd");
  st.push(m, new TextModel::CommandReplace("Q", C{0, 0}, C{0, 0}));
  EXPECT_STREQ(m.c_str(), "Qab\ncd");
  st.undo(m);
  EXPECT_STREQ(m.c_str(), "ab\ncd");

  // Erases keep what they removed: more than two bytes in prev, less in prevShort.
  struct Erase {
    C a, b;
    const char* left;
    const char* prev;
    const char* prevShort;
  };
  // The range {0, 1} to {1, 1} covers b, the line feed and c, three bytes, so they go to prev. Up
  // to {1, 0} it covers two bytes, which still fit prevShort. The second row swaps the cursors of
  // the first and must give the same result.
  const Erase erases[] = {
      {{0, 1}, {1, 1}, "ad", "b\nc", ""}, {{1, 1}, {0, 1}, "ad", "b\nc", ""},
      {{0, 1}, {0, 2}, "a\ncd", "", "b"}, {{0, 1}, {1, 0}, "acd", "", "b\n"},
      {{0, 1}, {0, 1}, "ab\ncd", "", ""},
  };
  for (const Erase& e : erases) {
    TextModel t("ab\ncd");
    Stack s;
    auto* cmd = new TextModel::CommandErase(e.a, e.b);
    s.push(t, cmd);
    EXPECT_STREQ(t.c_str(), e.left);
    EXPECT_EQ(A::prev(*cmd), e.prev);
    EXPECT_EQ(A::prevShort(*cmd), e.prevShort);
    s.undo(t);
    EXPECT_STREQ(t.c_str(), "ab\ncd");
  }

  // A model without bytes: the insert lands at the start, and undo takes it away again.
  TextModel none;
  Stack s;
  s.push(none, new TextModel::CommandInsert("abc", C{3, 7}));
  EXPECT_STREQ(none.c_str(), "abc");
  s.undo(none);
  EXPECT_STREQ(none.c_str(), "");
  s.push(none, new TextModel::CommandErase(C{0, 0}, C{0, 9}));
  s.undo(none);
  EXPECT_STREQ(none.c_str(), "");
}

// Cursors that do not name a place still give a redo and an undo that match.
TEST(TextCommands, InvalidCursorsRedoAndUndoTheSamePlace) {
  const C invalid = TextModel::invalidCursor;
  TextModel m("ab\ncd");
  Stack st;
  // An invalid cursor stands for the end of the text, so this insert appends.
  st.push(m, new TextModel::CommandInsert("xyz", invalid));
  EXPECT_STREQ(m.c_str(), "ab\ncdxyz");
  // With the end as its second cursor the replace covers everything from offset 1 on, which leaves
  // aR.
  st.push(m, new TextModel::CommandReplace("R", C{0, 1}, invalid));
  EXPECT_STREQ(m.c_str(), "aR");
  // Nothing lies between these two cursors, but the push still adds a step, so it takes two undos
  // to get back to before the replace.
  st.push(m, new TextModel::CommandErase(invalid, C{9, 9}));
  EXPECT_STREQ(m.c_str(), "aR");
  st.undo(m);
  st.undo(m);
  EXPECT_STREQ(m.c_str(), "ab\ncdxyz");
  st.undo(m);
  EXPECT_STREQ(m.c_str(), "ab\ncd");
  st.redo(m);
  st.redo(m);
  EXPECT_STREQ(m.c_str(), "aR");
}

TEST(UndoStack, PushUndoRedoAndTheRedoHistory) {
  // Declared before the stack and so destroyed after it, because the commands still update the
  // live count when the stack deletes them.
  CommandSwitches sw;
  TextModel m("");
  Stack st;
  st.undo(m);  // nothing to undo or redo yet
  st.redo(m);
  // Each command appends its mark, so the text lists the applied commands in order.
  for (const char* mark : {"1", "2", "3"}) st.push(m, new ThrowingCommand(mark, sw));
  EXPECT_STREQ(m.c_str(), "123");
  st.undo(m);
  st.undo(m);
  EXPECT_STREQ(m.c_str(), "1");
  EXPECT_EQ(UndoStackTestAccess::undone(st), 2u);
  st.redo(m);
  EXPECT_STREQ(m.c_str(), "12");
  // A push ends the redo history; every push is its own step.
  st.push(m, new ThrowingCommand("4", sw));
  EXPECT_EQ(UndoStackTestAccess::undone(st), 0u);
  // Commands 1, 2 and 4 are left; 3 was in the redo history, and the push destroyed it.
  EXPECT_EQ(sw.alive, 3);
  st.redo(m);
  EXPECT_STREQ(m.c_str(), "124");
  st.undo(m);
  EXPECT_STREQ(m.c_str(), "12");
  EXPECT_EQ(UndoStackTestAccess::done(st), 2u);
}

TEST(UndoStack, ThrowingCommandsLeaveBothStacksAsTheyWere) {
  CommandSwitches sw;
  TextModel m("");
  Stack st;
  st.push(m, new ThrowingCommand("a", sw));
  st.push(m, new ThrowingCommand("b", sw));
  st.undo(m);
  ASSERT_EQ(UndoStackTestAccess::done(st), 1u);
  ASSERT_EQ(UndoStackTestAccess::undone(st), 1u);

  // A push whose redo throws: the command is destroyed, the redo history stays.
  sw.throwOnRedo = true;
  // The redo history may go only after the new command has run; clearing it first would lose b
  // here. The two live commands are a and b.
  EXPECT_THROW(st.push(m, new ThrowingCommand("c", sw)), std::runtime_error);
  EXPECT_EQ(sw.alive, 2);
  EXPECT_EQ(UndoStackTestAccess::done(st), 1u);
  EXPECT_EQ(UndoStackTestAccess::undone(st), 1u);
  // A redo that throws must leave b on the redo side, or it could not be tried again.
  EXPECT_THROW(st.redo(m), std::runtime_error);
  EXPECT_EQ(UndoStackTestAccess::done(st), 1u);
  EXPECT_EQ(UndoStackTestAccess::undone(st), 1u);
  sw.throwOnRedo = false;

  sw.throwOnUndo = true;
  EXPECT_THROW(st.undo(m), std::runtime_error);
  EXPECT_EQ(UndoStackTestAccess::done(st), 1u);
  EXPECT_EQ(UndoStackTestAccess::undone(st), 1u);
  sw.throwOnUndo = false;
  EXPECT_STREQ(m.c_str(), "a");
  st.redo(m);
  EXPECT_STREQ(m.c_str(), "ab");
}

TEST(UndoStack, DepthLimit) {
  CommandSwitches sw;
  TextModel m("");
  Stack st;
  EXPECT_EQ(st.maxDepth(), std::size_t(-1));
  st.setMaxDepth(64);
  for (int i = 0; i < 64; ++i) st.push(m, new ThrowingCommand("x", sw));
  EXPECT_EQ(UndoStackTestAccess::done(st), 64u);
  st.push(m, new ThrowingCommand("y", sw));
  EXPECT_EQ(UndoStackTestAccess::done(st), 64u);
  EXPECT_EQ(sw.alive, 64);  // the oldest was destroyed
  // Six more undos than there are commands; the extra ones do nothing. Of the 65 marks, y and 63 x
  // are undone.
  for (int i = 0; i < 70; ++i) st.undo(m);
  EXPECT_EQ(std::string(m.c_str()), "x");  // the first push is gone from the history

  // redo does not apply the limit; setMaxDepth trims the done stack only.
  for (int i = 0; i < 64; ++i) st.redo(m);
  // Leaves 63 commands done and one undone, so the trims below can show that they touch one side
  // only.
  st.undo(m);
  st.setMaxDepth(10);
  EXPECT_EQ(UndoStackTestAccess::done(st), 10u);
  EXPECT_EQ(UndoStackTestAccess::undone(st), 1u);
  st.setMaxDepth(0);
  EXPECT_EQ(UndoStackTestAccess::done(st), 0u);
  EXPECT_EQ(UndoStackTestAccess::undone(st), 1u);
  EXPECT_EQ(sw.alive, 1);
  st.redo(m);
  EXPECT_EQ(UndoStackTestAccess::done(st), 1u);  // over the limit of 0, and kept
  // With a limit of 0 the push drops both the command that the redo had kept and z itself.
  st.push(m, new ThrowingCommand("z", sw));
  EXPECT_EQ(UndoStackTestAccess::done(st), 0u);
  EXPECT_EQ(sw.alive, 0);
}

}  // namespace

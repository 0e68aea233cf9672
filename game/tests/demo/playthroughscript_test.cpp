// The play-through's file form: what a line asks for, and the lines that must be refused rather
// than played wrongly.
#include "playthroughscript.h"

#include <gtest/gtest.h>

namespace {

using demorun::PlayAction;
using namespace std::chrono_literals;

TEST(PlayScript, ReadsEachActionWithItsStepAndLine) {
  const auto actions = demorun::parsePlayScript(
      "# a comment line\n"
      "\n"
      "menu  tap Down Return   # two keys in turn\n"
      "walk  press Up\n"
      "walk  await near resend 1500\n"
      "walk  release Up\n"
      "menu  pause 250\n");
  // Stops the test on a wrong count, as the checks below index up to actions[4].
  ASSERT_EQ(actions.size(), 5u);
  EXPECT_EQ(actions[0].kind, PlayAction::Kind::Tap);
  EXPECT_EQ(actions[0].keys, (std::vector<std::string>{"Down", "Return"}));
  EXPECT_EQ(actions[0].line, 3);
  EXPECT_EQ(actions[1].kind, PlayAction::Kind::Press);
  EXPECT_EQ(actions[1].step, "walk");
  EXPECT_EQ(actions[2].kind, PlayAction::Kind::Await);
  EXPECT_EQ(actions[2].what, "near");
  EXPECT_EQ(actions[2].resend, 1500ms);
  EXPECT_EQ(actions[3].kind, PlayAction::Kind::Release);
  EXPECT_EQ(actions[3].keys, std::vector<std::string>{"Up"});
  EXPECT_EQ(actions[4].ms, 250ms);
  EXPECT_EQ(actions[4].line, 7);
  // A step that comes back keeps its first place.
  EXPECT_EQ(demorun::stepsOf(actions), (std::vector<std::string>{"menu", "walk"}));
}

TEST(PlayScript, RefusesMalformedLinesNamingThem) {
  struct Case {
    const char* line;
    // A fragment the message must contain; for bad times it is the refused word itself, as in
    // "10ms".
    const char* says;
  };
  for (const Case& c : {Case{"walk jump Up", "unknown action: jump"}, Case{"walk tap", "are needed"},
                        Case{"walk press Up Down", "press takes one key"}, Case{"walk pause soon", "soon"},
                        Case{"walk pause -5", "-5"}, Case{"walk pause 10ms", "10ms"},
                        Case{"walk await near resend", "resend MS"}, Case{"walk await near again 100", "resend MS"},
                        Case{"walk await near resend x", "x"}}) {
    SCOPED_TRACE(c.line);
    try {
      (void)demorun::parsePlayScript(std::string("menu tap Return\n") + c.line + "\n");
      // Records the failure without leaving the loop, so the remaining cases still run. An
      // exception of another type isn't caught here and fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const demorun::PlayScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("line 2: "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

}  // namespace

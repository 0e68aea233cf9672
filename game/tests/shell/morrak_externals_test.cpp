/*
 * Calls the externals that every script machine shares and checks both what they return and what
 * they send to the user interface. Arguments are pushed in declared order, call() runs the
 * external, and the result is popped; texts, videos, chapters and documents arrive at the Receiver
 * through Morrak's signals. Some state lives outside a single machine: the random sequence and the
 * list of unbound externals already reported are shared by all of them. The last tests cover
 * binding itself, the debug lines and the exit request.
 */
#include "morrakfixture.h"

#include "utils/vykfont.h"

#include <game_kit/childprocess.h>
#include <game_kit/logcapture.h>
#include <game_kit/scriptimages.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <variant>

namespace {

using game_kit::LogCapture;
using morrakfixture::MorrakFixture;
using Type = skarda::DaedalusDataType;
using Log  = Vantor::Log;

// What the common externals send to the user interface.
struct Receiver {
  // The signals pass string views, so the receiver stores strings of its own that outlast the
  // call.
  void video(std::string_view f) { videos.emplace_back(f); }
  void printed(std::string_view t) { prints.emplace_back(t); }
  // Keeps only the font's address; a test compares it with the address Resources gives for the
  // same request.
  void screen(std::string_view t, int x, int y, int s, const VykFont& f) {
    screens.push_back({std::string(t), x, y, s, &f});
  }
  void chapter(const ChapterScreen::Show& s) { chapters.push_back(s); }
  void document(const DocumentMenu::Show& d) { documents.push_back(d); }

  struct Screen {
    std::string text;
    int x, y, seconds;
    const VykFont* font;
  };
  std::vector<std::string> videos, prints;
  std::vector<Screen> screens;
  std::vector<ChapterScreen::Show> chapters;
  std::vector<DocumentMenu::Show> documents;
};

class MorrakExternals : public MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    make();
    vm = vmOf(game_kit::externalsScript());
    morrak->onVideo.bind(&ui, &Receiver::video);
    morrak->onPrint.bind(&ui, &Receiver::printed);
    morrak->onPrintScreen.bind(&ui, &Receiver::screen);
    morrak->onIntroChapter.bind(&ui, &Receiver::chapter);
    morrak->onShowDocument.bind(&ui, &Receiver::document);
  }
  // The machine goes before the base fixture takes its own parts down.
  void TearDown() override {
    vm.reset();
    MorrakFixture::TearDown();
  }

  // For externals that return an integer. The arguments must already be on the stack.
  int callInt(std::string_view ext) {
    call(*vm, ext);
    return vm->pop_int();
  }

  Receiver ui;
  std::unique_ptr<skarda::DaedalusVm> vm;
};

TEST_F(MorrakExternals, Conversions) {
  using Value = std::variant<int, float, std::string>;
  struct Case {
    const char* ext;
    std::vector<Value> args;
    Value expected;
  };
  const float nan    = std::numeric_limits<float>::quiet_NaN();
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  // FLOATTOINT cuts towards zero and gives that smallest int for NaN and for whatever lies out of
  // range. 2147483648 is 2^31, just too large, while 2147483520 is the largest float below it.
  // 16777217 is 2^24 + 1, which a float cannot hold, so it becomes 16777216.
  const Case cases[] = {
      {"INTTOSTRING", {-2147483647 - 1}, std::string("-2147483648")},
      {"INTTOSTRING", {0}, std::string("0")},
      {"FLOATTOSTRING", {1.5f}, std::string("1.500000")},
      {"FLOATTOSTRING", {-0.25f}, std::string("-0.250000")},
      {"FLOATTOINT", {2.9f}, 2},
      {"FLOATTOINT", {-2.9f}, -2},
      {"FLOATTOINT", {nan}, -2147483647 - 1},
      {"FLOATTOINT", {3.0e9f}, -2147483647 - 1},
      {"FLOATTOINT", {-3.0e9f}, -2147483647 - 1},
      {"FLOATTOINT", {2147483648.f}, -2147483647 - 1},
      {"FLOATTOINT", {2147483520.f}, 2147483520},
      {"INTTOFLOAT", {16777217}, 16777216.f},
      {"INTTOFLOAT", {-3}, -3.f},
      {"HLP_STRCMP", {std::string(), std::string()}, 1},
      {"HLP_STRCMP", {std::string("abc"), std::string("ABC")}, 0},
      {"HLP_STRCMP", {std::string("abc"), std::string("abcd")}, 0},
      {"HLP_STRCMP", {std::string("abc"), std::string("abc")}, 1},
      {"CONCATSTRINGS", {std::string(), std::string()}, std::string()},
      {"CONCATSTRINGS", {std::string("ab"), std::string("cd")}, std::string("abcd")},
  };
  for (const Case& c : cases) {
    // The type held by each value picks the matching push, and the type of the expected value
    // below picks the pop.
    for (const Value& a : c.args) {
      if (auto* i = std::get_if<int>(&a)) vm->push_int(*i);
      if (auto* f = std::get_if<float>(&a)) vm->push_float(*f);
      if (auto* s = std::get_if<std::string>(&a)) vm->push_string(*s);
    }
    call(*vm, c.ext);
    if (auto* i = std::get_if<int>(&c.expected)) {
      EXPECT_EQ(vm->pop_int(), *i) << c.ext;
    } else if (auto* f = std::get_if<float>(&c.expected)) {
      EXPECT_EQ(vm->pop_float(), *f) << c.ext;
    } else if (auto* s = std::get_if<std::string>(&c.expected)) {
      EXPECT_EQ(vm->pop_string(), *s) << c.ext;
    }
  }

  // Far longer than a small fixed buffer would hold.
  vm->push_float(-3.0e38f);
  call(*vm, "FLOATTOSTRING");
  const std::string big = vm->pop_string();
  // One sign, 39 digits before the point and 7 characters for the point and six decimals make 47.
  EXPECT_EQ(big.size(), 1 + 39 + 7u) << big;
  // The float nearest to 3e38 is not exactly that number, so only the leading digits are compared.
  EXPECT_EQ(big.rfind("-3000000", 0), 0u) << big;
  EXPECT_EQ(big.substr(big.size() - 7), ".000000") << big;
}

TEST_F(MorrakExternals, RandomDrawsOneSequenceForAllMachines) {
  vm->push_int(10);
  // The first draw is above 2^31, so the remainder has to be taken unsigned; as a signed int the
  // draw would be negative.
  EXPECT_EQ(callInt("HLP_RANDOM"), 2);  // 3499211612 % 10
  // A maximum of 0 or less gives 0 instead of a division by zero. Each of these calls still uses
  // up one draw, which the count further down relies on.
  for (int max : {0, -5, 1}) {
    vm->push_int(max);
    EXPECT_EQ(callInt("HLP_RANDOM"), 0) << max;
  }
  for (int i = 0; i < 200; ++i) {
    vm->push_int(10);
    const int v = callInt("HLP_RANDOM");
    EXPECT_TRUE(v >= 0 && v <= 9) << v;
  }

  // A second machine continues the same sequence, in call order.
  std::mt19937 ref(5489u);
  // Skips what the calls above have drawn: 1 for the first, 3 for the odd maximums and 200 for the
  // loop.
  for (int i = 0; i < 4 + 200; ++i) (void)ref();
  auto other = vmOf(game_kit::externalsScript());
  for (int i = 0; i < 6; ++i) {
    // The two machines take turns, so a sequence kept per machine, or restarted for a new one,
    // would break the match.
    skarda::DaedalusVm& m = i % 2 == 0 ? *other : *vm;
    // A large bound keeps nearly the whole draw visible, so two different sequences hardly agree
    // by chance.
    m.push_int(2000000000);
    call(m, "HLP_RANDOM");
    EXPECT_EQ(uint32_t(m.pop_int()), ref() % 2000000000u) << i;
  }
}

TEST_F(MorrakExternals, ChapterOfTheLastCallIsAnnouncedOnTheNextTickWithoutDialogue) {
  bool inDialog           = true;
  // Captured by reference, so changing the local variable later ends the dialogue for Morrak as
  // well.
  morrak->isNpcInDialogFn = [&inDialog](const Npc*) { return inDialog; };
  for (std::string t : {"1", "2"}) {
    for (const char* part : {"title", "subtitle", "img", "sound"}) vm->push_string(part + t);
    // The times are 100 and 200, so the time too shows which of the two calls won.
    vm->push_int(std::stoi(t) * 100);
    call(*vm, "INTRODUCECHAPTER");
  }
  // A tick during dialogue announces nothing and must not lose the waiting chapter either.
  morrak->tick(0);
  EXPECT_TRUE(ui.chapters.empty());
  inDialog = false;
  // Two ticks, one announcement: the first uses the chapter up.
  morrak->tick(0);
  morrak->tick(0);
  ASSERT_EQ(ui.chapters.size(), 1u);
  const ChapterScreen::Show& s = ui.chapters[0];
  EXPECT_EQ(s.title, "title2");
  EXPECT_EQ(s.subtitle, "subtitle2");
  EXPECT_EQ(s.img, "img2");
  EXPECT_EQ(s.sound, "sound2");
  EXPECT_EQ(s.time, 200);
}

TEST_F(MorrakExternals, VideosAndTextsReachTheirSignals) {
  vm->push_string("intro.bik");
  EXPECT_EQ(callInt("PLAYVIDEO"), 1);
  // The two bits of flags become the two integer arguments, so all four combinations are tried.
  // Each one must still deliver the video and return 1.
  for (int flags = 0; flags < 4; ++flags) {
    vm->push_string("ex" + std::to_string(flags));
    vm->push_int(flags & 1);
    vm->push_int(flags >> 1);
    EXPECT_EQ(callInt("PLAYVIDEOEX"), 1) << flags;
  }
  EXPECT_EQ(ui.videos, (std::vector<std::string>{"intro.bik", "ex0", "ex1", "ex2", "ex3"}));

  vm->push_string("hello");
  vm->push_int(10);
  vm->push_int(20);
  vm->push_string("FONT_OLD_10_WHITE.TGA");
  vm->push_int(3);
  EXPECT_EQ(callInt("PRINTSCREEN"), 0);
  vm->push_int(7);  // the dialogue number, ignored
  vm->push_string("dialog");
  // The position -1 has to reach the receiver unchanged.
  vm->push_int(-1);
  vm->push_int(50);
  vm->push_string("");
  vm->push_int(5);
  EXPECT_EQ(callInt("PRINTDIALOG"), 0);
  ASSERT_EQ(ui.screens.size(), 2u);
  EXPECT_EQ(ui.screens[0].text, "hello");
  EXPECT_EQ(ui.screens[0].x, 10);
  EXPECT_EQ(ui.screens[0].y, 20);
  EXPECT_EQ(ui.screens[0].seconds, 3);
  // Equal addresses mean that the same font request returns the same object.
  EXPECT_EQ(ui.screens[0].font, &Resources::font("FONT_OLD_10_WHITE.TGA", Resources::Normal, 1.f));
  EXPECT_EQ(ui.screens[1].text, "dialog");
  EXPECT_EQ(ui.screens[1].x, -1);
  EXPECT_EQ(ui.screens[1].y, 50);
  EXPECT_EQ(ui.screens[1].seconds, 5);
  EXPECT_EQ(ui.screens[1].font, &Resources::font("", Resources::Normal, 1.f));

  vm->push_string("line");
  call(*vm, "PRINT");
  EXPECT_EQ(ui.prints, std::vector<std::string>{"line"});
}

TEST_F(MorrakExternals, UnboundExternalIsReportedOncePerProcess) {
  skarda_kit::ScriptBuilder s;
  // Declares an external that nobody binds. Another test that called this name earlier in the same
  // process would use up the single report before the capture starts.
  game_kit::declareCalledExternal(s, {"WLD_NEVERBOUND_ONCE", Type::INT, {{"X", Type::INT}}});
  auto a = vmOf(s);
  auto b = vmOf(s);
  LogCapture log;
  // Two calls on one machine and one on another: each returns 0, yet all three together leave one
  // report.
  for (skarda::DaedalusVm* m : {a.get(), a.get(), b.get()}) {
    m->push_int(5);
    call(*m, "WLD_NEVERBOUND_ONCE");
    EXPECT_EQ(m->pop_int(), 0);
  }
  int reports = 0;
  for (const auto& l : log.lines())
    if (l.text.find("not implemented call [") != std::string::npos) {
      // Compares level and text, so a report at a milder level fails as well.
      EXPECT_EQ(l, (LogCapture::Line{Log::Error, "not implemented call [WLD_NEVERBOUND_ONCE]"}));
      ++reports;
    }
  EXPECT_EQ(reports, 1);
}

TEST_F(MorrakExternals, DeclarationsThatDoNotFitMakeTheBindingThrow) {
  // Each row spoils one thing: an argument type, a return type, a missing argument, an extra
  // argument, and a result where none is declared.
  const std::vector<game_kit::ExternalDecl> wrong = {
      {"INTTOSTRING", Type::STRING, {{"X", Type::FLOAT}}},
      {"INTTOSTRING", Type::INT, {{"X", Type::INT}}},
      {"HLP_RANDOM", Type::INT, {}},
      {"DOC_SHOW", Type::VOID, {{"H", Type::INT}, {"X", Type::INT}}},
      {"PRINT", Type::INT, {{"MSG", Type::STRING}}},
  };
  for (const auto& e : wrong) {
    EXPECT_THROW(vmOf(game_kit::externalsScript({e})), skarda::DaedalusIllegalExternalDefinition) << e.name;
  }
  // A script with only a few of the externals binds those and skips the rest.
  auto few = vmOf(game_kit::externalsScript({game_kit::commonExternals()[1]}));
  few->push_int(42);
  call(*few, "INTTOSTRING");
  EXPECT_EQ(few->pop_string(), "42");
}

TEST_F(MorrakExternals, VoiceAndFightClassesBecomeOpaque) {
  for (const char* cls : {"C_SVM", "C_FIGHTAI"}) {
    skarda_kit::ScriptBuilder s;
    s.class_(cls, 0);
    s.member(cls, "LINE", Type::STRING);
    s.instance("ONE", cls, "ONE");
    // The instance's code does nothing but return, so the outcome depends on the class alone.
    s.code().label("ONE").op(skarda::DaedalusOpcode::RSR);
    auto script = std::make_unique<skarda::DaedalusVm>(s.load(), 2);
    // Before the common setup the class cannot be made opaque and the call throws. The same call
    // after setupVmCommonApi must give an instance, which shows that the setup makes the
    // difference.
    EXPECT_ANY_THROW(script->init_opaque_instance(script->find_symbol_by_name("ONE"))) << cls;
    morrak->setupVmCommonApi(*script);
    EXPECT_NE(script->init_opaque_instance(script->find_symbol_by_name("ONE")), nullptr) << cls;
  }
}

TEST_F(MorrakExternals, DebugLinesOnlyInTheSecondEdition) {
  LogCapture log;
  // Runs the four debug externals once each; the two ending in CH take a channel number before the
  // text.
  auto run = [](skarda::DaedalusVm& m) {
    m.push_string("a");
    call(m, "PRINTDEBUG");
    m.push_int(3);
    m.push_string("b");
    call(m, "PRINTDEBUGCH");
    m.push_string("c");
    call(m, "PRINTDEBUGINST");
    m.push_int(-4);
    m.push_string("d");
    call(m, "PRINTDEBUGINSTCH");
  };
  run(*vm);
  std::vector<LogCapture::Line> zspy;
  // Other parts may log too, so only lines that begin with the debug prefix are kept.
  for (const auto& l : log.lines())
    if (l.text.rfind("[zspy", 0) == 0) zspy.push_back(l);
  EXPECT_EQ(zspy, (std::vector<LogCapture::Line>{{Log::Debug, "[zspy]: a"},
                                                 {Log::Debug, "[zspy,3]: b"},
                                                 {Log::Debug, "[zspy]: c"},
                                                 {Log::Debug, "[zspy,-4]: d"}}));

  // Takes the first setup apart, from the machine down to the command line, before make() builds a
  // new one with the other option.
  vm.reset();
  morrak.reset();
  res.reset();
  cmd.reset();
  make({"-q1"});
  vm = vmOf(game_kit::externalsScript());
  // Drops the lines of the first run, which would otherwise fail the check below.
  log.clear();
  run(*vm);
  for (const auto& l : log.lines()) EXPECT_EQ(l.text.find("[zspy"), std::string::npos) << l.text;
}

TEST_F(MorrakExternals, ExitgameEndsTheEventLoop) {
  // Run apart: the engine's exit request cannot be taken back inside this process.
  if (!game_kit::canRunInChild())
    GTEST_SKIP() << "runs in a forked copy of this process, which Windows cannot make";
  const auto r = game_kit::runInChild(cwd.path(), [this] {
    // The child reports through its exit code, since a failed expectation inside it would not
    // reach the parent. _Exit leaves at once, without running destructors or exit handlers of the
    // copied process.
    LogCapture log;
    call(*vm, "EXITGAME");
    std::_Exit(log.has(Log::Info, "Exiting, by script call (`exitgame`)") ? 0 : 3);
  });
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace

/*
 * Drives Application's shared state directly: the tick counter, the timer list, sleeping, the
 * current style and the application and default fonts. The access structs reach the one static
 * implementation, so a test can run a single timer pass by calling onTimer, while a FakeClock
 * holds time still between passes. Because that state outlives each test, tests clear the default
 * font themselves, compare list sizes with a starting value or put back what they replaced. The
 * timer tests read the order of firings from a trace that their slots write.
 */
#include <Vantor/exceptions/errors.h>
#include <Vantor/system/application.h>
#include <Vantor/system/applicationimpl.h>
#include <Vantor/system/ticksource.h>
#include <Vantor/system/timer.h>
#include <Vantor/ui/appfonts.h>
#include <Vantor/ui/font.h>
#include <Vantor/ui/style.h>
#include <vantor_kit/fakeclock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace Vantor {

// Hands out the implementation object and runs one timer pass on demand; onTimer returns how many
// timers fired in it.
struct ApplicationTestAccess {
  static Application::Impl& impl() { return Application::impl; }
  static std::uint32_t onTimer() { return Application::impl.onTimer(); }
};

struct StyleTestAccess {
  static std::uint32_t refCnt(const Style& s) { return s.refCnt; }
  static std::uint32_t polished(const Style& s) { return s.polished; }
};

// lastEmit is the tick the last firing was scheduled for, not the tick at which it really ran; the
// catch-up test depends on the difference.
struct TimerTestAccess {
  static std::uint64_t lastEmit(const Timer& t) { return t.m.lastEmit; }
  static bool running(const Timer& t) { return t.m.running; }
};

}  // namespace Vantor

using namespace Vantor;

namespace {

// Half of the 64-bit range. Added to the clock's milliseconds it keeps times before the clock's
// zero in order as unsigned values: -2 ms becomes Offset - 2 instead of wrapping to the top.
constexpr std::uint64_t Offset = std::uint64_t(1) << 63;

using Access = ApplicationTestAccess;

// A timer whose firings are written into a trace, with an optional action run inside the slot.
struct TracedTimer {
  // Binds the slot to this object's address, so a TracedTimer must stay where it was built; those
  // made later or destroyed early are held by unique_ptr.
  explicit TracedTimer(std::vector<std::string>* trace, std::string name)
      : trace(trace), name(std::move(name)) {
    t.timeout.bind(this, &TracedTimer::fired);
  }
  void fired() {
    // The name is recorded before the action runs, because the action may destroy this very
    // object.
    trace->push_back(name);
    if (action) action();
  }

  std::vector<std::string>* trace;
  std::string name;
  std::function<void()> action;
  Timer t;
};

TEST(Application, TickCountIsSteadyMillisecondsPlusHalfTheRange) {
  {
    vantor_kit::FakeClock clock;
    struct Case {
      std::int64_t ns;
      std::uint64_t tick;
    };
    // Fractions are cut toward zero: 1'999'999 ns is tick 1, and -1'500'000 ns is tick -1 rather
    // than -2.
    for (const Case c : {Case{0, Offset}, Case{1'999'999, Offset + 1}, Case{1'500'000'000, Offset + 1500},
                         Case{-1'500'000, Offset - 1}, Case{-2'000'000, Offset - 2}}) {
      clock.setNanos(c.ns);
      EXPECT_EQ(Application::tickCount(), c.tick) << c.ns;
    }
  }
  // The fake clock ended with the block above, so this part measures real time; the upper bound
  // leaves half a second for a busy machine.
  const std::uint64_t t0 = Application::tickCount();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::uint64_t t1 = Application::tickCount();
  EXPECT_GE(t1 - t0, 1000u);
  EXPECT_LT(t1 - t0, 1500u);
}

TEST(Application, TimerPassCatchesUpOneIntervalPerPass) {
  vantor_kit::FakeClock clock(5000);
  std::vector<std::string> trace;
  TracedTimer a(&trace, "a");
  a.t.start(100);
  ASSERT_EQ(TimerTestAccess::lastEmit(a.t), Application::tickCount());
  const std::uint64_t T = Application::tickCount();

  struct Pass {
    std::uint64_t at;
    bool fires;
    std::uint64_t lastEmit;
  };
  // A late timer fires once a pass and moves its schedule on by one interval. At T + 350 the
  // schedule goes to T + 100 and then T + 200, at T + 351 to T + 300. At T + 352 just 52 ms have
  // passed since then, so nothing fires until T + 400.
  const Pass passes[] = {{T + 99, false, T},       {T + 350, true, T + 100},  {T + 350, true, T + 200},
                         {T + 351, true, T + 300}, {T + 352, false, T + 300}, {T + 400, true, T + 400}};
  for (const Pass& p : passes) {
    // The fake clock takes plain milliseconds and tickCount adds the offset, so it is taken off
    // here.
    clock.set(p.at - Offset);
    trace.clear();
    EXPECT_EQ(Access::onTimer(), p.fires ? 1u : 0u) << p.at - T;
    EXPECT_EQ(trace.size(), p.fires ? 1u : 0u) << p.at - T;
    EXPECT_EQ(TimerTestAccess::lastEmit(a.t), p.lastEmit) << p.at - T;
  }
}

TEST(Application, IntervalZeroFiresEveryPassAndRestartKeepsThePhase) {
  vantor_kit::FakeClock clock(5000);
  std::vector<std::string> trace;
  TracedTimer zero(&trace, "zero"), slow(&trace, "slow");
  // Interval 0 is due in every pass, even though the clock does not move between the first two.
  zero.t.start(0);
  slow.t.start(100);
  const std::uint64_t T = TimerTestAccess::lastEmit(slow.t);

  EXPECT_EQ(Access::onTimer(), 1u);
  EXPECT_EQ(Access::onTimer(), 1u);
  EXPECT_EQ(trace, (std::vector<std::string>{"zero", "zero"}));

  clock.advance(100);
  trace.clear();
  EXPECT_EQ(Access::onTimer(), 2u);
  EXPECT_EQ(trace, (std::vector<std::string>{"zero", "slow"}));

  // A new interval on a running timer keeps the last scheduled firing.
  slow.t.start(50);
  EXPECT_EQ(slow.t.interval(), 50u);
  // The next firing is thus due at T + 150, counted from the schedule and not from the restart: 49
  // ms on it still waits, one more and it fires.
  EXPECT_EQ(TimerTestAccess::lastEmit(slow.t), T + 100);
  clock.advance(49);
  trace.clear();
  Access::onTimer();
  EXPECT_EQ(trace, (std::vector<std::string>{"zero"}));
  clock.advance(1);
  trace.clear();
  Access::onTimer();
  EXPECT_EQ(trace, (std::vector<std::string>{"zero", "slow"}));
}

TEST(Application, TimersStartedAndStoppedInsideAPass) {
  struct Case {
    const char* what;
    std::function<void(TracedTimer&, TracedTimer&, TracedTimer&, std::unique_ptr<TracedTimer>&)> setup;
    std::vector<std::string> firstPass;
  };
  std::vector<std::string> trace;
  // All three timers have interval 0 and start in the order a, b, c; the action always sits on b,
  // in the middle. Taking a timer out of the list during the pass must neither skip nor repeat the
  // ones behind it, and a timer stopped before its turn must not fire.
  const Case cases[] = {
      {"the firing timer stops itself",
       [](TracedTimer&, TracedTimer& b, TracedTimer&, auto&) { b.action = [&b] { b.t.stop(); }; },
       {"a", "b", "c"}},
      {"a timer stops the one before it",
       [](TracedTimer& a, TracedTimer& b, TracedTimer&, auto&) { b.action = [&a] { a.t.stop(); }; },
       {"a", "b", "c"}},
      {"a timer stops the one after it",
       [](TracedTimer&, TracedTimer& b, TracedTimer& c, auto&) { b.action = [&c] { c.t.stop(); }; },
       {"a", "b"}},
      {"a started timer of interval 0 fires in the same pass",
       [&trace](TracedTimer&, TracedTimer& b, TracedTimer&, auto& late) {
         b.action = [&late, &trace] {
           late = std::make_unique<TracedTimer>(&trace, "late");
           late->t.start(0);
         };
       },
       {"a", "b", "c", "late"}},
      {"a started timer of interval 1 waits",
       [&trace](TracedTimer&, TracedTimer& b, TracedTimer&, auto& late) {
         // The clock stands still during the pass, so a timer of 1 ms cannot become due in it.
         b.action = [&late, &trace] {
           late = std::make_unique<TracedTimer>(&trace, "late");
           late->t.start(1);
         };
       },
       {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    vantor_kit::FakeClock clock(5000);
    std::unique_ptr<TracedTimer> late;
    trace.clear();
    TracedTimer a(&trace, "a"), b(&trace, "b"), t3(&trace, "c");
    a.t.start(0);
    b.t.start(0);
    t3.t.start(0);
    c.setup(a, b, t3, late);
    const std::uint32_t fired = Access::onTimer();
    EXPECT_EQ(trace, c.firstPass) << c.what;
    // The returned count includes timers that were started within the pass.
    EXPECT_EQ(fired, c.firstPass.size()) << c.what;
    b.action = nullptr;
  }
}

TEST(Application, ASlotMayDestroyItsOwnTimer) {
  vantor_kit::FakeClock clock(5000);
  std::vector<std::string> trace;
  auto own = std::make_unique<TracedTimer>(&trace, "own");
  TracedTimer next(&trace, "next");
  own->t.start(0);
  next.t.start(0);
  own->action = [&own] { own.reset(); };
  // Both count as fired: the pass must survive losing the entry it is working on and still reach
  // the timer after it.
  EXPECT_EQ(Access::onTimer(), 2u);
  EXPECT_EQ(trace, (std::vector<std::string>{"own", "next"}));
  EXPECT_EQ(own, nullptr);
  EXPECT_EQ(Access::impl().timer.size(), 1u);
}

TEST(Application, StoppedAndDestroyedTimersLeaveTheList) {
  vantor_kit::FakeClock clock(5000);
  // The list is shared by the whole process, so sizes are compared with this starting value.
  const std::size_t before = Access::impl().timer.size();
  {
    Timer t;
    EXPECT_FALSE(TimerTestAccess::running(t));
    t.stop();  // harmless
    t.start(10);
    EXPECT_TRUE(TimerTestAccess::running(t));
    EXPECT_EQ(Access::impl().timer.size(), before + 1);
    t.stop();
    EXPECT_EQ(Access::impl().timer.size(), before);
    // Left running so that the destructor has to take it off the list.
    t.start(10);
  }
  EXPECT_EQ(Access::impl().timer.size(), before);
  EXPECT_EQ(Access::onTimer(), 0u);
}

// A tick source that never advances; a sleep that waited on it would not end.
std::int64_t frozenNanos() {
  return 42;
}

TEST(Application, SleepWaitsAtLeastTheTimeOnTheSteadyClock) {
  using Clock = std::chrono::steady_clock;
  // Covers no wait at all, and with 5 and 6 ms both sides of the 5 ms that the sleep spends
  // spinning at its end.
  for (std::uint32_t ms : {0u, 1u, 5u, 6u, 30u}) {
    const auto t0 = Clock::now();
    Application::sleep(ms);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
    EXPECT_GE(took, std::int64_t(ms) * 1000) << ms;
    EXPECT_LT(took, std::int64_t(ms) * 1000 + 500000) << ms;
  }
  // Sleeping does not depend on the tick counter's (replaceable) source: a frozen one must not hang it.
  vantor_kit::FakeClock clock;
  Vantor::Detail::setTickSource(&frozenNanos);
  const auto t0 = Clock::now();
  Application::sleep(8);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(8));
}

// Counts its destructions in an int of the test, which has to outlive the style.
struct CountedStyle : Style {
  explicit CountedStyle(int* deaths) : deaths(deaths) {}
  ~CountedStyle() override { ++*deaths; }
  int* deaths;
};

TEST(Application, StyleReferencesFollowSetStyle) {
  int deaths           = 0;
  // Never deleted by the test: setStyle takes a reference, and the style is destroyed when its
  // last one is dropped.
  auto* a              = new CountedStyle(&deaths);
  auto* b              = new CountedStyle(&deaths);
  const Style& builtIn = Application::style();
  EXPECT_EQ(&Application::style(), &builtIn);
  // The built-in style is in use without being counted, so no setStyle call can bring its count
  // down to zero and destroy it.
  EXPECT_EQ(StyleTestAccess::refCnt(builtIn), 0u);
  EXPECT_EQ(StyleTestAccess::polished(builtIn), 0u);

  Application::setStyle(a);
  EXPECT_EQ(&Application::style(), a);
  EXPECT_EQ(StyleTestAccess::refCnt(*a), 1u);
  // Setting the current style again keeps it alive.
  Application::setStyle(a);
  // Dropping the old reference before taking the new one would bring the count from 1 to 0 and
  // destroy the style that is being set.
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(StyleTestAccess::refCnt(*a), 1u);

  Application::setStyle(b);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(&Application::style(), b);
  // A null style drops the reference to b and falls back to the built-in one, the same object as
  // at the start.
  Application::setStyle(nullptr);
  EXPECT_EQ(deaths, 2);
  EXPECT_EQ(&Application::style(), &builtIn);
}

TEST(Application, ApplicationFontAndDefaultFont) {
  {
    Application app;
    const Font& f = Application::font();
    // Before setFont the application font has a size but no face, so an empty font still answers
    // 18 pixels. The default font below does have faces.
    EXPECT_TRUE(f.isEmpty());
    EXPECT_EQ(f.pixelSize(), 18.f);
    EXPECT_FALSE(f.isBold());
    EXPECT_FALSE(f.isItalic());

    const Font& def = Application::defaultFont();
    EXPECT_FALSE(def.isEmpty());
    EXPECT_EQ(def.pixelSize(), 18.f);
    // A second call returns the same object, so references to the default font can be compared by
    // address.
    EXPECT_EQ(&Application::defaultFont(), &def);

    Font mine = def;
    mine.setPixelSize(30.f);
    mine.setBold(true);
    Application::setFont(mine);
    EXPECT_EQ(Application::font().pixelSize(), 30.f);
    EXPECT_TRUE(Application::font().isBold());
    EXPECT_FALSE(Application::font().isEmpty());
  }
  // The application's end empties both fonts; the default font is built anew on demand.
  EXPECT_TRUE(Application::font().isEmpty());
  EXPECT_EQ(Application::font().pixelSize(), 18.f);
  EXPECT_TRUE(Access::impl().fontDef.isEmpty());
  EXPECT_FALSE(Application::defaultFont().isEmpty());
}

TEST(Application, DefaultFontIsBuiltOnceForConcurrentFirstCalls) {
  // An earlier test may have built the font already; emptying it makes both threads meet an
  // unbuilt one.
  Access::impl().fontDef = Font();
  std::atomic_bool go{false};
  const Font* seen[2] = {};
  std::thread t1([&] {
    // Both threads spin on the flag so that their first calls come as close together as possible.
    while (!go.load()) {
    }
    seen[0] = &Application::defaultFont();
  });
  std::thread t2([&] {
    while (!go.load()) {
    }
    seen[1] = &Application::defaultFont();
  });
  go.store(true);
  t1.join();
  t2.join();
  // Reading `seen` without a lock is fine here because both writers have been joined.
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_FALSE(seen[0]->isEmpty());
}

TEST(Application, AFaceThatFailsPropagatesAndLeavesTheDefaultFontEmpty) {
  auto& impl                   = Access::impl();
  // The face table belongs to the shared implementation, so the original entry is kept and put
  // back below for later callers.
  const AppFonts* saved        = impl.defaultFaces[2];
  static const char junk[]     = "not a font at all";
  static const AppFonts broken = {junk, sizeof(junk)};
  // A font that is already built would be returned without looking at the faces, so it is emptied
  // to force a new build.
  impl.fontDef                 = Font();
  impl.defaultFaces[2]         = &broken;
  try {
    Application::defaultFont();
    ADD_FAILURE() << "a broken face was accepted";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), make_error_code(SystemErrc::UnableToLoadAsset));
  }
  // One replaced face is enough to fail the build; faces that did load must not stay behind as a
  // half-built font, which the next call would take for a finished one.
  EXPECT_TRUE(impl.fontDef.isEmpty());
  // The lock was released: the next call (with the face mended) builds the font.
  impl.defaultFaces[2] = saved;
  EXPECT_FALSE(Application::defaultFont().isEmpty());
}

}  // namespace

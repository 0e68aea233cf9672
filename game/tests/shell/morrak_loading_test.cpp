/*
 * Follows a game session through Morrak's background loading and saving. startLoad and startSave
 * move the session into a factory that runs on another thread, checkLoading reports the state, and
 * finishLoading installs the outcome on the calling thread and announces the world. The sessions
 * are probes with a number that record their death, so a test can tell which one was installed and
 * which was dropped. Where the timing matters, a promise holds the factory until the test has
 * looked at the running state.
 */
#include "morrakfixture.h"

#include "game/gamesession.h"

#include <game_kit/logcapture.h>
#include <game_kit/probesession.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

using game_kit::LogCapture;
using game_kit::ProbeSession;
using morrakfixture::MorrakFixture;
using LoadState = Morrak::LoadState;
using Log       = Vantor::Log;

struct Signals {
  void loaded() { ++worldLoaded; }
  void started() { ++startLoading; }
  // File and name are joined into one string, so a save request can be compared as a single value.
  void loadGame(std::string_view f) { loads.emplace_back(f); }
  void saveGame(std::string_view f, std::string_view n) {
    saves.emplace_back(std::string(f) + "|" + std::string(n));
  }
  int worldLoaded  = 0;
  int startLoading = 0;
  std::vector<std::string> loads, saves;
};

class MorrakLoading : public MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    // Four pixels of four bytes each. The picture is written before make(), so it exists when the
    // resources are set up.
    folder.file("_work/tex/BANNER.TGA", gamegpu::tga(2, 2, std::vector<uint8_t>(16, 200)));
    make();
    morrak->onWorldLoaded.bind(&sig, &Signals::loaded);
    morrak->onStartLoading.bind(&sig, &Signals::started);
    morrak->onLoadGame.bind(&sig, &Signals::loadGame);
    morrak->onSaveGame.bind(&sig, &Signals::saveGame);
  }

  std::unique_ptr<GameSession> session(int id) { return std::make_unique<ProbeSession>(id, deaths); }

  // Waits for the running factory to return or throw.
  LoadState waitDone() {
    // Polls for at least 4 seconds in all. If the run is still going then, the state is returned
    // as it is and the caller's expectation fails.
    for (int i = 0; i < 2000; ++i) {
      const LoadState s = morrak->checkLoading();
      if (s != Morrak::Loading && s != Morrak::Saving) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return morrak->checkLoading();
  }

  // The numbers come in the order of death.
  std::vector<int> deadIds() const {
    std::vector<int> ids;
    for (const auto& d : deaths->list()) ids.push_back(d.id);
    return ids;
  }

  std::shared_ptr<ProbeSession::Deaths> deaths = std::make_shared<ProbeSession::Deaths>();
  Signals sig;
};

TEST_F(MorrakLoading, LoadHandsTheSessionToTheThreadAndBack) {
  morrak->setGame(session(1));
  std::promise<void> gate;
  // A shared_future can be copied into the factory along with its lambda; a plain future could
  // only be moved.
  std::shared_future<void> open = gate.get_future().share();
  morrak->startLoad("BANNER.TGA", [this, open](std::unique_ptr<GameSession>&& old) {
    EXPECT_EQ(game_kit::probeId(old.get()), 1);
    open.wait();
    morrak->setLoadingProgress(60);
    return session(2);
  });
  // The start is signalled by startLoad itself, while the factory is still held at the gate.
  EXPECT_EQ(sig.startLoading, 1);
  EXPECT_EQ(morrak->checkLoading(), Morrak::Loading);
  // The session now belongs to the run, so there is no game in the meantime.
  EXPECT_FALSE(morrak->isInGame());
  EXPECT_FALSE(morrak->loadingBanner().isEmpty());
  // While the run is going this returns false and leaves everything as it was.
  EXPECT_FALSE(morrak->finishLoading());
  gate.set_value();

  EXPECT_EQ(waitDone(), Morrak::Finalize);
  // The value was set on the loading thread and is read here after the run has ended.
  EXPECT_EQ(morrak->loadingProgress(), 60);
  // The old game died on the loading thread, before the hand-over.
  ASSERT_EQ(deaths->list().size(), 1u);
  EXPECT_EQ(deaths->list()[0].id, 1);
  EXPECT_EQ(deaths->list()[0].thread, "Loading thread");

  EXPECT_TRUE(morrak->finishLoading());
  EXPECT_EQ(game_kit::probeId(morrak->gameSession()), 2);
  EXPECT_EQ(sig.worldLoaded, 1);
  EXPECT_TRUE(morrak->loadingBanner().isEmpty());
  EXPECT_EQ(morrak->checkLoading(), Morrak::Idle);
  // The result can be collected once; a second call changes nothing and sends no second signal.
  EXPECT_FALSE(morrak->finishLoading());
  EXPECT_EQ(sig.worldLoaded, 1);
}

TEST_F(MorrakLoading, FactoryFailures) {
  struct Case {
    bool save;
    int kind;  // 0 bad_alloc, 1 empty factory, 2 runtime_error
    const char* logged;
    LoadState state;
    int installed;  // the probe id installed by finishLoading, -1 none
  };
  // A failed load ends without a session, because the old one went into the run. A failed save
  // brings back session 7, so a save that goes wrong does not cost the player the game.
  const Case cases[] = {
      {false, 0, "loading error: out of memory", Morrak::FailedLoad, -1},
      {false, 1, "loading error: bad_function_call", Morrak::FailedLoad, -1},
      {false, 2, "loading error: disk gone", Morrak::FailedLoad, -1},
      {true, 0, "loading error: out of memory", Morrak::FailedSave, 7},
      {true, 1, "loading error: bad_function_call", Morrak::FailedSave, 7},
      {true, 2, "loading error: disk gone", Morrak::FailedSave, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    morrak->setGame(session(7));
    // Kind 1 leaves this empty, and calling an empty function throws bad_function_call.
    Morrak::SessionFactory f;
    if (c.kind == 0)
      f = [](std::unique_ptr<GameSession>&&) -> std::unique_ptr<GameSession> { throw std::bad_alloc(); };
    if (c.kind == 2)
      f = [](std::unique_ptr<GameSession>&&) -> std::unique_ptr<GameSession> {
        throw std::runtime_error("disk gone");
      };
    LogCapture log;
    if (c.save)
      morrak->startSave(Vantor::Texture2d(), std::move(f));
    else
      morrak->startLoad("", std::move(f));
    EXPECT_EQ(waitDone(), c.state);
    EXPECT_TRUE(log.has(Log::Error, c.logged));
    // A failure has to be collected too, and that also returns true.
    EXPECT_TRUE(morrak->finishLoading());
    EXPECT_EQ(game_kit::probeId(morrak->gameSession()), c.installed);
    // Drops the session, so the next row begins without one.
    morrak->setGame(nullptr);
  }
}

TEST_F(MorrakLoading, SaveKeepsTheSessionItLeftInPlace) {
  morrak->setGame(session(3));
  morrak->startSave(Vantor::Texture2d(), [this](std::unique_ptr<GameSession>&& running) {
    // The factory only looks at the session and does not move it out, which is how it leaves the
    // running game in place.
    EXPECT_EQ(game_kit::probeId(running.get()), 3);
    return session(4);  // dropped: the running game comes back
  });
  EXPECT_EQ(waitDone(), Morrak::Finalize);
  EXPECT_TRUE(morrak->finishLoading());
  EXPECT_EQ(game_kit::probeId(morrak->gameSession()), 3);
  // Session 4 was made but never installed, so it is the only one that has died.
  EXPECT_EQ(deadIds(), std::vector<int>{4});

  // A save that takes the session over installs what it returns.
  morrak->startSave(Vantor::Texture2d(), [this](std::unique_ptr<GameSession>&& running) {
    // Moving the session out empties the parameter, and that makes the returned session count.
    // Session 3 dies with this local variable.
    std::unique_ptr<GameSession> taken = std::move(running);
    return session(5);
  });
  EXPECT_EQ(waitDone(), Morrak::Finalize);
  EXPECT_TRUE(morrak->finishLoading());
  EXPECT_EQ(game_kit::probeId(morrak->gameSession()), 5);
}

TEST_F(MorrakLoading, StartDuringASaveIsRefusedAfterBannerAndProgress) {
  morrak->setGame(session(1));
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  morrak->startSave(Vantor::Texture2d(), [open](std::unique_ptr<GameSession>&&) {
    // Holds the save open, so the load below is certain to meet a run in progress.
    open.wait();
    return std::unique_ptr<GameSession>();
  });
  morrak->setLoadingProgress(40);
  EXPECT_TRUE(morrak->loadingBanner().isEmpty());

  bool called = false;
  // The refused load still sets its picture and puts the progress back from 40 to 0, but the state
  // stays Saving and its factory is never called.
  morrak->startLoad("BANNER.TGA", [&called](std::unique_ptr<GameSession>&&) {
    called = true;
    return std::unique_ptr<GameSession>();
  });
  EXPECT_EQ(morrak->loadingProgress(), 0);
  EXPECT_FALSE(morrak->loadingBanner().isEmpty());
  // Both calls together have sent one start signal.
  EXPECT_EQ(sig.startLoading, 1);
  EXPECT_EQ(morrak->checkLoading(), Morrak::Saving);

  gate.set_value();
  EXPECT_EQ(waitDone(), Morrak::Finalize);
  EXPECT_TRUE(morrak->finishLoading());
  EXPECT_FALSE(called);
  // The save returned nothing and left the session alone, so session 1 is back.
  EXPECT_EQ(game_kit::probeId(morrak->gameSession()), 1);
}

TEST_F(MorrakLoading, EmptyResultStillAnnouncesTheWorld) {
  morrak->startLoad("", [](std::unique_ptr<GameSession>&&) { return std::unique_ptr<GameSession>(); });
  EXPECT_EQ(waitDone(), Morrak::Finalize);
  EXPECT_TRUE(morrak->finishLoading());
  // There is no session, yet finishLoading returned true and the signal was sent: a listener
  // cannot take the signal as proof of a running game.
  EXPECT_FALSE(morrak->isInGame());
  EXPECT_EQ(sig.worldLoaded, 1);
}

TEST_F(MorrakLoading, FinishReplacesASessionInstalledMeanwhile) {
  morrak->startLoad("", [this](std::unique_ptr<GameSession>&&) { return session(2); });
  // Nothing is installed before finishLoading, so session 9 lives until then and is replaced by
  // session 2.
  morrak->setGame(session(9));
  EXPECT_EQ(waitDone(), Morrak::Finalize);
  EXPECT_TRUE(morrak->finishLoading());
  EXPECT_EQ(game_kit::probeId(morrak->gameSession()), 2);
  EXPECT_EQ(deadIds(), std::vector<int>{9});
}

TEST_F(MorrakLoading, CancelJoinsAndKeepsThePendingSession) {
  // With no run to cancel this returns at once and signals nothing.
  EXPECT_EQ(morrak->cancelLoading(), Morrak::Idle);
  EXPECT_EQ(sig.worldLoaded, 0);

  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  morrak->startLoad("", [this, open](std::unique_ptr<GameSession>&&) {
    open.wait();
    return session(6);
  });
  // cancelLoading blocks this thread until the factory returns, so another thread has to open the
  // gate; otherwise both would wait for ever.
  std::thread release([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.set_value();
  });
  // Returns the state in which the run ended; afterwards the state is Idle.
  EXPECT_EQ(morrak->cancelLoading(), Morrak::Finalize);
  release.join();
  EXPECT_EQ(morrak->checkLoading(), Morrak::Idle);
  EXPECT_FALSE(morrak->isInGame());
  // Session 6 is held but not installed, since in the Idle state there is nothing to finish.
  EXPECT_FALSE(morrak->finishLoading());
  EXPECT_EQ(sig.worldLoaded, 0);
  // Still pending: the next finished run replaces it.
  morrak->startLoad("", [](std::unique_ptr<GameSession>&&) { return std::unique_ptr<GameSession>(); });
  EXPECT_EQ(waitDone(), Morrak::Finalize);
  // The second run returned nothing, and its empty result has pushed session 6 out.
  EXPECT_EQ(deadIds(), std::vector<int>{6});
}

TEST_F(MorrakLoading, BannerIsTheLoadPictureElseTheSavePreview) {
  // Loaded past the cache, so the test owns the texture and can move it into startSave.
  Vantor::Texture2d preview = Resources::loadTextureUncached("BANNER.TGA", false);
  // Read now, because the texture is moved away below.
  const int w               = preview.w();
  std::promise<void> gate;
  std::shared_future<void> open = gate.get_future().share();
  morrak->startSave(std::move(preview), [open](std::unique_ptr<GameSession>&&) {
    open.wait();
    return std::unique_ptr<GameSession>();
  });
  EXPECT_EQ(morrak->loadingBanner().w(), w);
  EXPECT_FALSE(morrak->loadingBanner().isEmpty());
  gate.set_value();
  waitDone();
  EXPECT_TRUE(morrak->finishLoading());
  // Finishing the run also clears the preview.
  EXPECT_TRUE(morrak->loadingBanner().isEmpty());
}

TEST_F(MorrakLoading, GameObjectWaitsForARunStillGoing) {
  morrak->setGame(session(1));
  morrak->startLoad("", [this](std::unique_ptr<GameSession>&&) {
    // Makes it likely that the factory is still busy when the object is destroyed below.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return session(2);
  });
  morrak.reset();
  // Both the old session (on the loading thread) and the pending one (with the object) are gone.
  EXPECT_EQ(deadIds(), (std::vector<int>{1, 2}));
}

TEST_F(MorrakLoading, RequestsToTheUserInterface) {
  // Quick saving and loading use slot 0, with a fixed name for the save. No session is set here:
  // these calls only pass a request on through the signals, and whoever is bound to them does the
  // work.
  morrak->quickSave();
  morrak->save("save_slot_3.sav", "Before the gate");
  morrak->quickLoad();
  morrak->load("save_slot_2.sav");
  EXPECT_EQ(sig.saves,
            (std::vector<std::string>{"save_slot_0.sav|Quick save", "save_slot_3.sav|Before the gate"}));
  EXPECT_EQ(sig.loads, (std::vector<std::string>{"save_slot_0.sav", "save_slot_2.sav"}));
}

}  // namespace

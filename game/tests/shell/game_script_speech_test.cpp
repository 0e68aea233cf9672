// Speech: the dialogue text library and where it is found, line texts and times, lines played at
// a character, throttled overlay voice messages and the pipe of speech outside a conversation.
#include "gamescriptfixture.h"

#include "sound/worldsound.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <skarda/addon/npc.h>
#include <skarda_kit/cutscene_writer.h>
#include <skarda_kit/vdf_builder.h>
#include <vantor_kit/openallibrary.h>
#include <vantor_kit/soundwavewriter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using skarda_kit::VdfBuilder;
using skarda_kit::VdfItem;

const std::string kCutscene = "_work/Data/Scripts/content/CUTSCENE/";

// A library of lines, each with the text name + " text".
std::string library(const std::vector<std::string>& names) {
  std::vector<skarda_kit::ArchiveObjectNode> entries;
  // Lines are numbered 10, 20, 30 and so on in list order, which keeps them clear of the 1 given
  // to the library object.
  uint32_t index = 10;
  for (const auto& n : names) {
    entries.push_back(skarda_kit::line_object(index, n, false));
    index += 10;
  }
  const auto doc = skarda_kit::one_object_document(skarda_kit::ArchiveEncoding::BINARY,
                                                   skarda_kit::library_object(1, std::move(entries)));
  return gamegpu::text(doc.write());
}

// A mono voice of that many milliseconds at 8000 Hz.
std::string voice(uint32_t ms) {
  // 8000 Hz is 8 samples a millisecond, so voice(700) holds 5600 samples and a line's time can be
  // stated exactly. The cast does the multiplication in size_t.
  const auto wav = VantorKit::pcm16Wave(1, 8000, std::vector<int16_t>(size_t(ms) * 8, 100));
  return std::string(wav.begin(), wav.end());
}

// A name whose line text ("name text") has n characters.
std::string nameOfText(const std::string& prefix, size_t n) {
  // The 5 is the length of " text". With prefix "DIA_T" and n = 40 the name gets 30 X and is 35
  // long, so its text is 40. n must be at least the prefix's length plus 5, or the unsigned
  // subtraction wraps.
  return prefix + std::string(n - prefix.size() - 5, 'X');
}

class GameScriptSpeech : public gamescriptfixture::GameScriptFixture {
 protected:
  // The game of the case before still holds the archive mapped, and Windows rewrites no file that
  // is mapped: it goes first.
  void mount(std::vector<VdfItem> items) {
    morrak.reset();
    res.reset();
    // Each call writes the same path, so a case replaces the archive of the one before instead of
    // adding to it. Call it before bindScript(), which needs the archive in place.
    put("Data/speech.vdf", gamegpu::text(VdfBuilder(std::move(items)).build()));
  }

  // The 55 ms per character turn a 40-character line into 2200 ms, the figure the tests below
  // count with. NPC_1 has an initialiser that only returns; it is there so that npc() has an
  // instance to attach its records to.
  std::unique_ptr<GameScript> bindScript() {
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    s.float_const("VIEW_TIME_PER_CHAR", {55.f});
    s.instance("NPC_1", "C_NPC", "NPC_1");
    s.code().label("NPC_1").op(skarda::DaedalusOpcode::RSR);
    return bind(s);
  }

  // The record is created first, then attached to NPC_1, and only then pointed back at its
  // character. The back pointer is raw, so the character has to stay at one address for as long as
  // the record is used; the unique_ptr sees to that.
  std::unique_ptr<Npc> npc(GameScript& gs, World& w, NpcProcessPolicy p = NpcProcessPolicy::AiNormal) {
    auto n  = std::make_unique<Npc>(w, size_t(-1), "", p);
    n->hnpc = std::make_shared<skarda::INpc>();
    gs.initializeInstanceNpc(n->hnpc, gs.findSymbolIndex("NPC_1"));
    n->hnpc->user_ptr = n.get();
    return n;
  }
};

// The places are tried in turn and the first readable library wins. A .BIN goes before a .DAT, an
// unreadable file counts as a missing one, and file names on disk match in any letter case.
TEST_F(GameScriptSpeech, TextLibraryPlacements) {
  struct Case {
    const char* what;
    std::vector<VdfItem> archived;
    std::vector<std::pair<std::string, std::string>> onDisk;
    // -1 means no language is set, so no language folder is tried; 0 leads to Scripts_EN.
    int language;
    // The line the loaded library holds; empty when none loads.
    std::string found;
  };
  const std::vector<Case> cases = {
      {"the archives' .BIN", {VdfItem::file("OU.BIN", library({"BIN_LINE"})), VdfItem::file("OU.DAT", library({"DAT_LINE"}))}, {}, -1, "BIN_LINE"},
      {"the archives' .DAT", {VdfItem::file("OU.DAT", library({"DAT_LINE"}))}, {}, -1, "DAT_LINE"},
      {"an unreadable .BIN moves on", {VdfItem::file("OU.BIN", "not an archive"), VdfItem::file("OU.DAT", library({"DAT_LINE"}))}, {}, -1, "DAT_LINE"},
      {"disk in another letter case", {}, {{kCutscene + "ou.bin", library({"DISK_LINE"})}}, -1, "DISK_LINE"},
      {"disk .DAT after an unreadable .BIN", {}, {{kCutscene + "Ou.Bin", "garbage"}, {kCutscene + "oU.dAt", library({"DISK_DAT"})}}, -1, "DISK_DAT"},
      {"the language folder", {}, {{"_work/Data/Scripts_EN/ou.dat", library({"LANG_LINE"})}}, 0, "LANG_LINE"},
      {"no language folder without a language", {}, {{"_work/Data/Scripts_EN/ou.dat", library({"LANG_LINE"})}}, -1, ""},
      {"nothing anywhere", {}, {}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mount(c.archived);
    auto gs = bindScript();
    // Written once the folders are mounted, so only the disk steps can find them.
    for (const auto& [rel, bytes] : c.onDisk) put(rel, bytes);
    // The next case starts from a folder without these files.
    struct Cleanup {
      std::string root;
      const Case& c;
      // Done in a destructor so that the files also go when the loop continues early or an ASSERT
      // leaves the test. Root and path are joined without a separator, so folder.root() has to end
      // in one.
      ~Cleanup() {
        for (const auto& f : c.onDisk) std::filesystem::remove(root + f.first);
      }
    } cleanup{folder.root(), c};
    game_kit::LogCapture log;
    // Set after binding and before initDialogs(): the binding follows a language change, and the
    // load must already see the case's value, not the one the case before left.
    Morrak::settingsSetI("GAME", "language", c.language);
    gs->initDialogs();
    if (c.found.empty()) {
      EXPECT_TRUE(logged(log, "none of Zen-files for OU could be loaded"));
      EXPECT_TRUE(gs->dialogLibrary().blocks.empty());
      continue;
    }
    EXPECT_FALSE(logged(log, "none of Zen-files for OU could be loaded"));
    // Every library here has a single line, so a size of 1 also shows that two libraries were not
    // merged.
    ASSERT_EQ(gs->dialogLibrary().blocks.size(), 1u);
    EXPECT_EQ(gs->messageByName(c.found), c.found + " text");
  }
}

// DIA_B would sort between the two lines that exist, so a search that settles for the nearest name
// would give itself away. The prefix DIA_ and the lower-case dia_a must miss too: unlike script
// symbols, line names are matched letter for letter.
TEST_F(GameScriptSpeech, FailedReloadKeepsTheLibraryAndLookupsAreExact) {
  auto gs = bindScript();
  put(kCutscene + "OU.DAT", library({"DIA_A", "DIA_C"}));
  gs->initDialogs();
  EXPECT_EQ(gs->messageByName("DIA_A"), "DIA_A text");
  EXPECT_EQ(gs->messageByName("DIA_B"), "") << "a name between two lines is no line";
  EXPECT_EQ(gs->messageByName("DIA_"), "");
  EXPECT_EQ(gs->messageByName("dia_a"), "");

  // The only file with a library goes, so the second initDialogs() finds nothing. It must log that
  // and leave the loaded lines alone.
  std::filesystem::remove(folder.root() + kCutscene + "OU.DAT");
  game_kit::LogCapture log;
  gs->initDialogs();
  EXPECT_TRUE(logged(log, "none of Zen-files for OU could be loaded"));
  EXPECT_EQ(gs->messageByName("DIA_C"), "DIA_C text") << "the previous library stays";
}

// messageTime() takes the length of the voice file if there is one, else the text's length times
// 55 ms up to a cap of 16000, else 0. "DIA_V text" would come to 10 * 55 = 550 ms, so 3200 can
// only be the voice; 400 characters would come to 22000 without the cap.
TEST_F(GameScriptSpeech, LineTimes) {
  const std::string forty = nameOfText("DIA_T", 40);
  const std::string huge  = nameOfText("DIA_H", 400);
  mount({VdfItem::file("DIA_V.WAV", voice(3200)), VdfItem::file("DIA_VOICEONLY.WAV", voice(700))});
  auto gs = bindScript();
  put(kCutscene + "OU.DAT", library({"DIA_V", forty, huge}));
  gs->initDialogs();
  ASSERT_FLOAT_EQ(gs->viewTimePerCharacter(), 55.f);

  struct Case {
    std::string name;
    uint32_t ms;
  };
  const Case cases[] = {
      {"DIA_V", 3200},          // the voice file wins over the text
      {forty, 2200},            // 40 characters at 55 ms
      {huge, 16000},            // capped
      {"DIA_VOICEONLY", 700},   // a voice without line
      {"DIA_NONE", 0},          // neither
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(gs->messageTime(c.name), c.ms);
    EXPECT_EQ(gs->messageTime(c.name), c.ms) << "asked again";
  }

  // A reload keeps the times worked out, but a time of 0 is worked out again.
  put(kCutscene + "OU.DAT", library({nameOfText("DIA_T", 20), "DIA_NONE"}));
  gs->initDialogs();
  ASSERT_EQ(gs->messageByName("DIA_NONE"), "DIA_NONE text");
  // The new library has no line of this name and there is no voice for it, so only a remembered
  // time can still give 2200.
  EXPECT_EQ(gs->messageTime(forty), 2200u);
  // "DIA_NONE text" has 13 characters, hence 715 ms. Had the earlier 0 been remembered like other
  // times, the new line would stay without a duration.
  EXPECT_EQ(gs->messageTime("DIA_NONE"), 13u * 55u);
}

TEST_F(GameScriptSpeech, LinesAtACharacterAndThrottledOverlays) {
  const std::string line = nameOfText("DIA_T", 40);  // 2200 ms
  mount({VdfItem::file("OU.DAT", library({line}))});
  auto gs = bindScript();
  gs->initDialogs();
  session.setWorld(std::make_unique<World>("SPEECH.ZEN"));
  World& w = *session.world();
  auto a   = npc(*gs, w);
  auto b   = npc(*gs, w);

  // A played line holds the speaker's speech until it ends; a plain one holds his queue as well,
  // an overlay only the speech.
  EXPECT_TRUE(gs->aiOutput(*a, line, false));
  // The world's tick is still 0 here, so both times equal the line's length.
  EXPECT_EQ(a->aiOutputBarrier, 2200u);
  EXPECT_EQ(a->outWaitTime, 2200u);

  struct Step {
    const char* what;
    uint64_t tick;
    Npc* who;
    bool overlay;
    bool plays;
  };
  // One barrier is shared by all speakers. The overlay at 1000 moves it to 1000 + 2200 = 3200, so
  // those at 1100 and 3199 are dropped whoever speaks them, while 3200 itself is allowed. The
  // plain message at 1100 neither waits for the barrier nor moves it.
  const Step steps[] = {
      {"the first overlay", 1000, a.get(), true, true},
      {"an overlay 100 ms later, by another", 1100, b.get(), true, false},
      {"a plain message meanwhile", 1100, b.get(), false, true},
      {"an overlay just before the barrier", 3199, a.get(), true, false},
      {"an overlay at the barrier", 3200, b.get(), true, true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    w.setTickCount(s.tick);
    // Taken before the call, because a dropped message must leave both of the speaker's times
    // exactly as they were.
    const uint64_t speech = s.who->aiOutputBarrier, queue = s.who->outWaitTime;
    // The result is true for a dropped overlay as well, so it does not tell whether anything was
    // played.
    EXPECT_TRUE(gs->aiOutputSvm(*s.who, line, s.overlay));
    EXPECT_EQ(s.who->aiOutputBarrier, s.plays ? s.tick + 2200 : speech);
    EXPECT_EQ(s.who->outWaitTime, s.plays && !s.overlay ? s.tick + 2200 : queue);
  }
  EXPECT_EQ(gs->svmBarrierTime(), 3200u + 2200u);

  // An empty overlay name still moves the barrier but plays nothing.
  w.setTickCount(10000);
  // Tick 10000 is past the barrier of 5400, so it is the empty name and not the throttle that
  // keeps this one from playing.
  const uint64_t speech = a->aiOutputBarrier;
  EXPECT_TRUE(gs->aiOutputSvm(*a, "", true));
  EXPECT_EQ(a->aiOutputBarrier, speech);
}

// A line is a voice at the speaker's head, as loud as a dialogue line is; it is no 3D source
// that characters look for, and a listener out of hearing gets nothing while the speaker still
// takes the line's time.
TEST_F(GameScriptSpeech, ALineIsADialogueSoundAtTheSpeakersHead) {
  if (!vantor_kit::openAlLibraryPresent()) GTEST_SKIP() << "no OpenAL32.dll here: no line is played";
  mount({VdfItem::file("DIA_LINE.WAV", voice(700))});
  auto gs = bindScript();
  gs->initDialogs();
  session.setWorld(std::make_unique<World>("SPEECH.ZEN"));
  World& w       = *session.world();
  WorldSound& ws = w.sound();
  auto a         = npc(*gs, w);
  // The speaker stands 300 from the first listener and 4700 from the second, on either side of the
  // line's reach of 2000 checked below.
  a->setPosition({300, 0, 0});

  struct Case {
    const char* what;
    Vantor::Vec3 listener;
    bool heard;
  };
  const Case cases[] = {{"beside the speaker", {0, 0, 0}, true}, {"out of hearing", {5000, 0, 0}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sounds of the case before would still be listed; without this the count below would not be
    // this line's alone.
    ws.effect.clear();
    ws.plPos = c.listener;
    EXPECT_TRUE(gs->aiOutput(*a, "DIA_LINE", false));
    EXPECT_EQ(a->aiOutputBarrier, w.tickCount() + 700u);
    EXPECT_TRUE(ws.effect3d.empty());
    EXPECT_FALSE(ws.canSeeSource({300, 0, 0}));
    ASSERT_EQ(ws.effect.size(), c.heard ? 1u : 0u);
    if (!c.heard) continue;
    const WorldSound::Effect& line = *ws.effect[0];
    EXPECT_FALSE(line.eff.isFinished()) << "started at once";
    EXPECT_EQ(line.eff.timeLength(), 700u);
    EXPECT_EQ(line.pos, a->mapHeadBone());
    EXPECT_EQ(line.maxDist, 2000.f);
    EXPECT_EQ(line.vol, 2.f);
  }
}

// The pipe has three ways to speak. output and outputSvm hold both the speaker's speech and his
// queue and are never throttled; outputOv holds only his speech and goes through the shared
// overlay barrier.
TEST_F(GameScriptSpeech, GlobalPipe) {
  const std::string line = nameOfText("DIA_T", 40);
  mount({VdfItem::file("OU.DAT", library({line}))});
  auto gs = bindScript();
  gs->initDialogs();
  session.setWorld(std::make_unique<World>("SPEECH.ZEN"));
  auto a = npc(*gs, *session.world());
  AiOuputPipe& pipe = *gs->openAiOuput();
  EXPECT_EQ(gs->openAiOuput(), &pipe) << "one pipe for the binding";

  // Each line that plays holds the speaker's speech for its 2200 ms from the tick it starts.
  World& w    = *session.world();
  auto sayAt  = [&](uint64_t tick, bool (AiOuputPipe::*say)(Npc&, std::string_view), std::string_view l) {
    w.setTickCount(tick);
    EXPECT_TRUE((pipe.*say)(*a, l));
  };
  sayAt(100, &AiOuputPipe::outputSvm, "");
  EXPECT_EQ(a->aiOutputBarrier, 0u) << "an empty voice message plays nothing";
  sayAt(200, &AiOuputPipe::output, line);
  EXPECT_EQ(a->aiOutputBarrier, 2400u);
  EXPECT_EQ(a->outWaitTime, 2400u);
  sayAt(300, &AiOuputPipe::outputSvm, line);
  sayAt(400, &AiOuputPipe::outputSvm, line);
  // The message at 300 gives 2500 and the one at 400 gives 2600, though the first is still
  // running.
  EXPECT_EQ(a->aiOutputBarrier, 2600u) << "never throttled";
  sayAt(500, &AiOuputPipe::outputOv, line);
  EXPECT_EQ(a->aiOutputBarrier, 2700u);
  EXPECT_EQ(a->outWaitTime, 2600u) << "an overlay leaves the queue running";
  // The overlay at 500 moved the shared barrier to 2700. If this one played, the speaker's time
  // would become 2800.
  sayAt(600, &AiOuputPipe::outputOv, line);
  EXPECT_EQ(a->aiOutputBarrier, 2700u) << "the second overlay is dropped";
  // At tick 600 the speaker is held until 2700, yet the pipe reports itself finished: it does not
  // wait for the lines spoken through it.
  EXPECT_TRUE(pipe.isFinished());
  EXPECT_TRUE(pipe.close());

  struct Seen {
    std::string msg;
    int x = 0, y = 0, time = 0;
    int calls = 0;
    void screen(std::string_view m, int px, int py, int t, const VykFont&) {
      msg  = m;
      x    = px;
      y    = py;
      time = t;
      ++calls;
    }
  } seen;
  morrak->onPrintScreen.bind(&seen, &Seen::screen);
  // The time is the second argument here but comes last of the numbers at the signal's receiver,
  // so each value differs to expose a swap.
  EXPECT_TRUE(pipe.printScr(*a, 4, "hello", 10, 20, "FONT_OLD_10_WHITE.TGA"));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.msg, "hello");
  EXPECT_EQ(seen.x, 10);
  EXPECT_EQ(seen.y, 20);
  EXPECT_EQ(seen.time, 4);
  // seen is local while the signal belongs to the fixture's game, so it must be unbound before the
  // test returns.
  morrak->onPrintScreen.ubind(&seen, &Seen::screen);
}

// openDlgOuput() hands the handler the player first, whichever way round the two are passed, and
// returns the pipe the handler writes into its reference argument.
TEST_F(GameScriptSpeech, ConversationPipeHasThePlayerFirst) {
  auto gs = bindScript();
  session.setWorld(std::make_unique<World>("SPEECH.ZEN"));
  auto pl = npc(*gs, *session.world(), NpcProcessPolicy::Player);
  auto a  = npc(*gs, *session.world());
  struct Opened {
    std::vector<std::pair<Npc*, Npc*>> pairs;
    AiOuputPipe* give = nullptr;
    void open(Npc& p, Npc& n, AiOuputPipe*& out) {
      pairs.emplace_back(&p, &n);
      out = give;
    }
  } opened;
  // The global pipe is only a pointer to recognise here; nothing is said through it.
  opened.give = gs->openAiOuput();
  morrak->onDialogPipe.bind(&opened, &Opened::open);
  EXPECT_EQ(gs->openDlgOuput(*a, *pl), opened.give);
  EXPECT_EQ(gs->openDlgOuput(*pl, *a), opened.give);
  ASSERT_EQ(opened.pairs.size(), 2u);
  EXPECT_EQ(opened.pairs[0], std::make_pair(pl.get(), a.get()));
  EXPECT_EQ(opened.pairs[1], std::make_pair(pl.get(), a.get()));
  morrak->onDialogPipe.ubind(&opened, &Opened::open);
}

// Only the last part of the mod's OUTPUTUNITS name, OU, is used to look for the library. The files
// in the last case lie outside the cutscene folders and must not be picked up.
TEST_F(GameScriptSpeech, AModsNameNeverLeavesTheCutsceneFolders) {
  struct Case {
    const char* what;
    std::vector<VdfItem> archived;
    std::vector<std::pair<std::string, std::string>> onDisk;
    std::string found;
  };
  const std::vector<Case> cases = {
      {"the archives by the name's last part", {VdfItem::file("OU.DAT", library({"ARCHIVED"}))}, {}, "ARCHIVED"},
      {"the cutscene folder by the name's last part", {}, {{kCutscene + "OU.DAT", library({"INSIDE"})}}, "INSIDE"},
      {"nothing outside the folders", {}, {{"_work/OUTSIDE/OU.DAT", library({"OUTSIDE"})}, {"OU.DAT", library({"ROOT"})}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mount(c.archived);
    put("system/MOD.INI", "[FILES]\nOUTPUTUNITS=..\\..\\..\\OUTSIDE\\OU\n");
    skarda_kit::ScriptBuilder script = game_kit::gameScript();
    put("_work/Data/Scripts/_compiled/MORRAK.DAT", script.build());
    // Settings file and script are written first; then the running game, its resources and the
    // command line go, so that make() starts over with the mod's name on the command line.
    morrak.reset();
    res.reset();
    cmd.reset();
    make({"-game:MOD.INI"});
    // The game keeps the name as it was written, folders included. Cutting it down is therefore
    // left to the loading of the library.
    ASSERT_EQ(morrak->defaultOutputUnits(), "..\\..\\..\\OUTSIDE\\OU");
    GameScript gs(session);
    for (const auto& [rel, bytes] : c.onDisk) put(rel, bytes);
    struct Cleanup {
      std::string root;
      const Case& c;
      ~Cleanup() {
        for (const auto& f : c.onDisk) std::filesystem::remove(root + f.first);
      }
    } cleanup{folder.root(), c};
    gs.initDialogs();
    if (c.found.empty()) {
      EXPECT_TRUE(gs.dialogLibrary().blocks.empty());
      continue;
    }
    EXPECT_EQ(gs.messageByName(c.found), c.found + " text");
  }
}

}  // namespace

/*
 * Drives menu items that do more than show text: save and load slots, a key binding and the quest
 * lists. A test writes slot archives or fills a quest log, opens a menu built from a few script
 * items, sends it key actions and compares item texts, settings and the signals sent out. Some
 * activations run a dialog inside the key call, so activateWith feeds that dialog from a timer.
 * Menu slots are numbered in the order the items are handed to openWith, and the slot files are
 * written before the menu opens.
 */
#include "menufixture.h"

#include "game/gamescript.h"
#include "game/savegameheader.h"
#include "game/serialize.h"
#include "ui/keyeditdialog.h"
#include "ui/listcontentdialog.h"
#include "ui/listviewdialog.h"
#include "ui/savnamedialog.h"

#include <Vantor/system/timer.h>
#include <Vantor/ui/event.h>

#include <game_kit/gamescripts.h>
#include <game_kit/saves/archives.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using game_kit::LogCapture;
using game_kit::MenuScript;
using menufixture::Instance;
using menufixture::kSelectable;
using menufixture::MenuFixture;
using Key = Vantor::Event::KeyType;

constexpr int32_t kClose = 4;

Vantor::Pixmap solid(int w, int h, uint8_t v) {
  Vantor::Pixmap p(w, h, Vantor::TextureFormat::RGBA8);
  auto* d = static_cast<uint8_t*>(p.data());
  // Alpha gets the same value as the colours, so one byte read back is enough to recognise the
  // picture.
  for (size_t i = 0; i < p.dataSize(); ++i) d[i] = v;
  return p;
}

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary that closes at the end of this statement, so the file is complete on
  // return. The name is relative to the working directory.
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A slot archive: the header and the named thumbnails.
void writeSlot(const std::string& file, const std::string& name, const std::vector<std::string>& thumbs,
               uint8_t shade = 10) {
  writeFile(file, SavesKit::writeArchive([&](Serialize& s) {
              // tm_mon counts from 0 and tm_year from 1900, so the date is 7.3.2026, 9:05. The
              // world time of 90000000 ms is 25 hours, which is day 1 at 1:00, and 2 hours plus 61
              // minutes of play make 3h 1min.
              SaveGameHeader h;
              h.version          = 1;
              h.name             = name;
              h.world            = "WORLD.ZEN";
              h.pcTime.tm_mday   = 7;
              h.pcTime.tm_mon    = 2;
              h.pcTime.tm_year   = 126;
              h.pcTime.tm_hour   = 9;
              h.pcTime.tm_min    = 5;
              h.wrldTime         = 90000000;
              h.playTime         = 2 * 3600000 + 61 * 60000;
              // setEntry names the archive entry that the following write fills, so the two calls
              // belong together in this order.
              s.setEntry("header");
              s.write(h);
              for (size_t i = 0; i < thumbs.size(); ++i) {
                s.setEntry(thumbs[i]);
                // The width grows with the index, 4 for the first thumbnail and 5 for the second,
                // so it shows which of them was read.
                const Vantor::Pixmap pm = solid(4 + int(i), 4, shade);
                if (thumbs[i].ends_with(".jpg"))
                  s.write(Serialize::ImageAs(pm, "jpg"));
                else
                  s.write(pm);
              }
            }));
}

// The number at the end of the name ties the item to its file: slot 1 goes with save_slot_1.sav.
Instance loadSlot(int n) {
  const std::string name = "MENUITEM_LOAD_SLOT" + std::to_string(n);
  return {name, {{"TYPE", 1}, {"FLAGS", kSelectable}, {"ONSELACTION", kClose}}, {{"ONSELACTION_S", "SAVEGAME_LOAD"}}, {}};
}

// Unlike in a load slot, the closing action and SAVEGAME_SAVE stand at index 1. Activating the
// item runs the name dialog first, and the save follows when the name is accepted.
Instance saveSlot(int n) {
  const std::string name = "MENUITEM_SAVE_SLOT" + std::to_string(n);
  return {name,
          {{"TYPE", 3}, {"FLAGS", kSelectable}, {"ONSELACTION[1]", kClose}},
          {{"ONSELACTION_S[1]", "SAVEGAME_SAVE"}},
          {}};
}

Instance info(const std::string& name) {
  return {name, {{"TYPE", 1}}, {}, {}};
}

class GameMenuSlots : public MenuFixture {
 protected:
  void openWith(const std::vector<Instance>& items) {
    MenuScript s;
    Instance m{"MENU_T", {{"DIMX", 8192}, {"DIMY", 8192}}, {}, {}};
    // Position i in the vector becomes ITEMS[i], so m.slot(i) in a test is the item passed at that
    // position.
    for (size_t i = 0; i < items.size(); ++i) m.strings.emplace_back("ITEMS[" + std::to_string(i) + "]", items[i].name);
    s.menu(m);
    for (const Instance& it : items) s.item(it);
    writeMenu(s);
    makeRoot();
    stageGame();
    root->setMenu("MENU_T", KeyCodec::Escape);
    // A failure here leaves this helper only; the calling test still goes on.
    ASSERT_TRUE(root->isActive());
  }

  // The menu over a game whose script keeps the quest log the menu shows.
  QuestLog& openWithQuests(const std::vector<Instance>& items) {
    put("_work/Data/Scripts/_compiled/MORRAK.DAT", game_kit::gameScript().build());
    openWith(items);
    // The world is given a bare pointer, so the fixture has to keep the script alive. The returned
    // log belongs to the script and is good only as long as it is.
    script = std::make_unique<GameScript>(scriptSession);
    morrak->world()->setScript(script.get());
    return script->questLog();
  }
  // Declared before the script built on it, so that it is destroyed after it.
  GameSession scriptSession;
  std::unique_ptr<GameScript> script;

  // Runs one activation whose dialog gets the events `feed` delivers, one per timer pass.
  void activateWith(KeyCodec::Action a, std::vector<std::function<void(Vantor::Dialog&)>> feed) {
    Vantor::Timer t;
    size_t step   = 0;
    int passes    = 0;
    dialogsSeen   = 0;
    std::function<void()> tick = [&] {
      // Looked up on each pass, because opening a quest topic brings up a second dialog and the
      // next event is meant for that one.
      Vantor::Dialog* d = open().inputDialog();
      if (d == nullptr) return;
      ++dialogsSeen;
      if (++passes > 200 || step >= feed.size()) {
        d->close();  // a test that expects more: it fails below instead of hanging
        return;
      }
      // The step moves on before the call is made. If the event opens another dialog and the timer
      // fires again inside it, that pass takes the next event instead of repeating this one.
      feed[step++](*d);
    };
    // The signal is bound to an object and a member function, so the closure needs this wrapper.
    // Both are locals, and the timer is stopped before they go.
    struct Slot {
      std::function<void()>* f;
      void run() { (*f)(); }
    } slot{&tick};
    t.timeout.bind(&slot, &Slot::run);
    t.start(1);
    open().onKeyboard(a);
    t.stop();
    EXPECT_EQ(step, feed.size()) << "the dialog closed before every event was delivered";
  }

  // The handler is called on the concrete dialog class, found by the casts, and a dialog of
  // another kind ignores the event. The code carries the typed character when there is no special
  // key.
  static std::function<void(Vantor::Dialog&)> release(Key k, uint32_t code = 0) {
    return [k, code](Vantor::Dialog& d) {
      Vantor::KeyEvent e(k, code, Vantor::Event::M_NoModifier, Vantor::Event::KeyUp);
      if (auto* kd = dynamic_cast<KeyEditDialog*>(&d)) kd->keyUpEvent(e);
      if (auto* sd = dynamic_cast<SavNameDialog*>(&d)) sd->keyUpEvent(e);
      if (auto* ld = dynamic_cast<ListViewDialog*>(&d)) ld->keyUpEvent(e);
      if (auto* cd = dynamic_cast<ListContentDialog*>(&d)) cd->keyUpEvent(e);
    };
  }
  // Reaches the key and name dialogs. With a list dialog the step would be used up without effect.
  static std::function<void(Vantor::Dialog&)> button(Vantor::Event::MouseButton b) {
    return [b](Vantor::Dialog& d) {
      Vantor::MouseEvent e(0, 0, b, Vantor::Event::M_NoModifier, 0, 0, Vantor::Event::MouseUp);
      if (auto* kd = dynamic_cast<KeyEditDialog*>(&d)) kd->mouseUpEvent(e);
      if (auto* sd = dynamic_cast<SavNameDialog*>(&d)) sd->mouseUpEvent(e);
    };
  }
  // Looks at the menu while the dialog runs.
  static std::function<void(Vantor::Dialog&)> check(std::function<void()> f) {
    return [f](Vantor::Dialog&) { f(); };
  }
  // Going through uint8_t keeps a negative char from becoming a huge code.
  static std::function<void(Vantor::Dialog&)> type(char c) { return release(Key::K_NoKey, uint32_t(uint8_t(c))); }

  // Counts the timer passes that found a dialog, not the dialogs themselves: one that receives
  // three events adds three. activateWith sets it back to 0, so 0 afterwards means that no pass
  // saw a dialog.
  int dialogsSeen = 0;
};

TEST_F(GameMenuSlots, TitlesFromTheSlotFiles) {
  writeSlot("save_slot_1.sav", "first", {"preview.png"});
  writeSlot("save_slot_2.sav", "second", {"preview.jpg"});
  // Holds both thumbnail names, 4 and 5 pixels wide; the expected width of 4 belongs to the one
  // written first.
  writeSlot("save_slot_3.sav", "third", {"priview.png", "preview.png"}, 200);
  writeSlot("save_slot_0.sav", "quick", {});
  // A file that is no archive is told apart from a missing one: its title comes out empty, while
  // the missing file of slot 5 gives dashes.
  writeFile("save_slot_4.sav", {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'});
  // An item without a number keeps the text from the script, although a slot 0 file with a name of
  // its own exists.
  Instance zero = loadSlot(0);
  zero.name     = "MENUITEM_LOAD_SLOT";
  zero.strings.emplace_back("TEXT", "Quick save");
  openWith({loadSlot(1), loadSlot(2), loadSlot(3), zero, loadSlot(4), loadSlot(5)});
  GameMenu& m = open();
  struct Case {
    size_t slot;
    std::string title;
    int thumbW;  // 0: none read
  };
  const Case cases[] = {
      {0, "first", 4}, {1, "second", 4}, {2, "third", 4}, {3, "Quick save", 0},
      {4, "", 0},  // another kind of file: skipped, the text stays as the script left it
      {5, "---", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m.slot(c.slot).handle->text[0], c.title) << c.slot;
    EXPECT_EQ(int(m.slot(c.slot).savPriview.w()), c.thumbW) << c.slot;
  }
  // The first thumbnail name wins: its pixels are the light ones.
  ASSERT_GT(m.slot(2).savPriview.dataSize(), 0u);
  EXPECT_EQ(static_cast<const uint8_t*>(m.slot(2).savPriview.data())[0], 200);
  EXPECT_EQ(m.slot(4).savHdr.version, 0) << "a file of another kind leaves the slot empty";
}

TEST_F(GameMenuSlots, SelectedSlotFillsTheInformationItems) {
  writeSlot("save_slot_1.sav", "first", {"preview.png"});
  openWith({loadSlot(1), loadSlot(2), info("MENUITEM_LOADSAVE_THUMBPIC"), info("MENUITEM_LOADSAVE_LEVELNAME_VALUE"),
            info("MENUITEM_LOADSAVE_DATETIME_VALUE"), info("MENUITEM_LOADSAVE_GAMETIME_VALUE"),
            info("MENUITEM_LOADSAVE_PLAYTIME_VALUE")});
  GameMenu& m = open();
  ASSERT_EQ(m.selection(), 0u);
  // Slots 2 to 6 are the information items, in the order they were passed above. None of them is
  // selected; they follow the selected save slot.
  EXPECT_NE(m.slot(2).img, nullptr);
  EXPECT_EQ(m.slot(3).handle->text[0], "WORLD.ZEN");
  EXPECT_EQ(m.slot(4).handle->text[0], "7.3.2026 - 9:05");
  EXPECT_EQ(m.slot(5).handle->text[0], "1 - 1:00");
  EXPECT_EQ(m.slot(6).handle->text[0], "3h 1min");

  m.onKeyboard(KeyCodec::Back);  // onto the empty slot
  ASSERT_EQ(m.selection(), 1u);
  EXPECT_EQ(m.slot(2).img, nullptr);
  // The texts have to be cleared, or the details of the first save would stand beside an empty
  // slot.
  for (size_t i = 3; i <= 6; ++i) EXPECT_EQ(m.slot(i).handle->text[0], "") << i;
}

TEST_F(GameMenuSlots, TimeTexts) {
  struct Case {
    int64_t ms;
    const char* game;
    const char* play;
  };
  // The game text splits off days: 90000000 is 86400000 + 3600000, so day 1 at 1:00. The play text
  // lets its hours run on, to 25h and 72h. Seconds are cut off rather than rounded, so 86399999 is
  // still 23:59.
  const Case cases[] = {
      {0, "0 - 0:00", "0h 0min"},
      {90000000, "1 - 1:00", "25h 0min"},
      {86399999, "0 - 23:59", "23h 59min"},
      {3 * 86400000LL + 7 * 60000, "3 - 0:07", "72h 7min"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameMenu::gameTimeText(c.ms), c.game) << c.ms;
    EXPECT_EQ(GameMenu::playTimeText(uint64_t(c.ms)), c.play) << c.ms;
  }
}

TEST_F(GameMenuSlots, LoadOnlyAnExistingSlot) {
  writeSlot("save_slot_1.sav", "first", {});
  openWith({loadSlot(1), loadSlot(2)});
  std::vector<std::string> loads;
  struct Sink {
    std::vector<std::string>* out;
    void load(std::string_view f) { out->emplace_back(f); }
  } sink{&loads};
  morrak->onLoadGame.bind(&sink, &Sink::load);
  // Moves to the second item, whose file was never written.
  open().onKeyboard(KeyCodec::Back);
  open().onKeyboard(KeyCodec::ActionGeneric);
  EXPECT_TRUE(root->isActive()) << "nothing to load: the menu stays";
  EXPECT_TRUE(loads.empty());
  open().onKeyboard(KeyCodec::Forward);
  open().onKeyboard(KeyCodec::ActionGeneric);
  // The sink is a local, so the binding is undone before the test ends.
  morrak->onLoadGame.ubind(&sink, &Sink::load);
  EXPECT_EQ(loads, std::vector<std::string>{"save_slot_1.sav"});
  EXPECT_FALSE(root->isActive());
}

TEST_F(GameMenuSlots, SaveNameDialog) {
  writeSlot("save_slot_2.sav", "old name", {});
  struct Case {
    const char* what;
    size_t slot;  // menu slot: 0 is the empty save slot 1, 1 the used slot 2
    std::vector<std::function<void(Vantor::Dialog&)>> feed;
    std::string textAfter;
    std::vector<std::string> saves;  // "file|name"
  };
  // In the first case the dashes are gone once the dialog runs, the exclamation mark is refused,
  // and the dot is taken but removed again by Back, which leaves Ab1 and a space. A used slot
  // starts from its old name, so the X is appended to it. Return or a click saves and closes the
  // menu, while escape puts the earlier text back, saves nothing and leaves the menu open.
  const Case cases[] = {
      {"typed, edited and accepted", 0,
       {type('A'), type('b'), type('!'), type('1'), type(' '), type('.'), release(Key::K_Back), release(Key::K_Return)},
       "Ab1 ", {"save_slot_1.sav|Ab1 "}},
      {"escape restores the dashes of an empty slot", 0, {type('x'), release(Key::K_ESCAPE)}, "---", {}},
      {"an empty name still saves", 0, {release(Key::K_Return)}, "", {"save_slot_1.sav|"}},
      {"a click accepts", 1, {type('X'), button(Vantor::Event::ButtonLeft)}, "old nameX", {"save_slot_2.sav|old nameX"}},
      {"escape restores the old name", 1, {release(Key::K_Back), release(Key::K_ESCAPE)}, "old name", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The save signal ends in the sink and the file of slot 2 is not rewritten, so each case finds
    // the old name again.
    openWith({saveSlot(1), saveSlot(2)});
    std::vector<std::string> saves;
    struct Sink {
      std::vector<std::string>* out;
      void save(std::string_view f, std::string_view n) { out->push_back(std::string(f) + "|" + std::string(n)); }
    } sink{&saves};
    morrak->onSaveGame.bind(&sink, &Sink::save);
    GameMenu& m = open();
    if (c.slot == 1) m.onKeyboard(KeyCodec::Back);
    ASSERT_EQ(m.selection(), c.slot);
    // Accepting a name closes the menu, so the item is held through its shared pointer and m is
    // not touched after the dialog.
    const std::shared_ptr<skarda::IMenuItem> h = m.slot(c.slot).handle;
    activateWith(KeyCodec::ActionGeneric, c.feed);
    morrak->onSaveGame.ubind(&sink, &Sink::save);
    EXPECT_EQ(h->text[0], c.textAfter);
    EXPECT_EQ(saves, c.saves);
    EXPECT_EQ(root->isActive(), c.saves.empty());
    if (root->isActive()) EXPECT_EQ(root->openMenu()->inputItem(), nullptr);
    resetAll();
  }
}

TEST_F(GameMenuSlots, KeyBindingDialog) {
  Instance bind{"MI_BIND",
                {{"TYPE", 3}, {"FLAGS", kSelectable}},
                {{"ONCHGSETOPTIONSECTION", "KEYS"}, {"ONCHGSETOPTION", "keyAction"}},
                {}};
  openWith({bind});
  const std::string before(Morrak::settingsGetS("KEYS", "keyAction"));

  activateWith(KeyCodec::ActionGeneric, {release(Key::K_ESCAPE)});
  EXPECT_EQ(Morrak::settingsGetS("KEYS", "keyAction"), before) << "escape without a button keeps it";
  EXPECT_EQ(dialogsSeen, 1);

  activateWith(KeyCodec::ActionGeneric, {release(Key::K_F)});
  const auto bound = [] { return std::string(KeyCodec::keysStr(Morrak::settingsGetS("KEYS", "keyAction")).view()); };
  // Searched rather than compared, because the text of a binding may name more than this one key.
  EXPECT_NE(bound().find(std::string(KeyCodec::keyToStr(Key::K_F).view())), std::string::npos) << bound();

  activateWith(KeyCodec::ActionGeneric, {button(Vantor::Event::ButtonRight)});
  EXPECT_NE(bound().find(std::string(KeyCodec::keyToStr(Vantor::Event::ButtonRight).view())), std::string::npos)
      << bound();

  // Delete empties the whole setting, the key and the mouse button bound above included.
  activateWith(KeyCodec::K_Del, {});
  EXPECT_EQ(dialogsSeen, 0) << "delete clears without a dialog";
  EXPECT_EQ(Morrak::settingsGetS("KEYS", "keyAction"), "");
  EXPECT_TRUE(root->isActive());
}

TEST(GameMenuQuestKinds, TopicsOfEachList) {
  using S  = QuestLog::Status;
  using Sc = QuestLog::Section;
  struct Case {
    Sc section;
    S status;
    std::vector<GameMenu::QuestStat> lists;
  };
  // Missions are sorted into lists by their status, and an obsolete one is in none of them. Notes
  // go to the log list, obsolete or not.
  const Case cases[] = {
      {Sc::Mission, S::Running, {GameMenu::Current}}, {Sc::Mission, S::Failed, {GameMenu::Failed}},
      {Sc::Mission, S::Success, {GameMenu::Old}},     {Sc::Mission, S::Obsolete, {}},
      {Sc::Note, S::Running, {GameMenu::Log}},        {Sc::Note, S::Obsolete, {GameMenu::Log}},
  };
  for (const Case& c : cases) {
    QuestLog::Quest q;
    q.section = c.section;
    q.status  = c.status;
    for (GameMenu::QuestStat st : {GameMenu::Current, GameMenu::Failed, GameMenu::Old, GameMenu::Log}) {
      const bool listed = std::find(c.lists.begin(), c.lists.end(), st) != c.lists.end();
      EXPECT_EQ(GameMenu::isCompatible(q, st), listed) << int(c.section) << "/" << int(c.status) << " in " << int(st);
    }
  }
  // Without a quest log the count is 0, so a menu can ask before a game is there.
  EXPECT_EQ(GameMenu::numQuests(nullptr, GameMenu::Current), 0u);
}

TEST_F(GameMenuSlots, QuestListAndTopic) {
  constexpr int32_t kExec = 7;
  Instance entry{"MI_ENTRY", {{"TYPE", 1}, {"FLAGS", kSelectable}, {"ONSELACTION", kExec}}, {{"ONSELACTION_S", "EFFECTS MI_LIST"}}, {}};
  Instance other{"MI_OTHER", {{"TYPE", 7}}, {{"USERSTRING", "OLDMISSIONS"}}, {}};
  Instance list{"MI_LIST", {{"TYPE", 7}}, {{"USERSTRING", "CURRENTMISSIONS"}}, {}};
  Instance viewer{"MI_VIEW", {{"TYPE", 1}}, {}, {}};
  QuestLog& log = openWithQuests({entry, other, list, viewer});
  // The log is filled after the menu has opened, so the lists cannot rest on what they held at
  // that moment.
  log.add("first", QuestLog::Section::Mission);
  log.addEntry("first", "a");
  log.addEntry("first", "b");
  log.addEntry("first", "c");
  log.add("done", QuestLog::Section::Mission);
  log.setStatus("done", QuestLog::Status::Success);
  log.add("newest", QuestLog::Section::Mission);

  GameMenu& m = open();
  // Selecting the entry shows its list only.
  m.setSelection(0, 1);
  EXPECT_TRUE(m.slot(2).visible);
  EXPECT_FALSE(m.slot(1).visible);
  m.set("MI_VIEW", "before");
  // Remembered because reading a topic turns the viewer on, and it has to return to this state
  // afterwards.
  const bool viewerShown = m.slot(3).visible;

  // The newest mission comes first, so row 0 is newest, row 1 is first, and the finished mission
  // is left out. Up at row 0 and the second Down at row 1 change nothing, and Return opens the
  // older one. Its three entries are joined by lines of dashes. One Down scrolls them, then the
  // first escape leads back to the list and the second to the entry.
  activateWith(KeyCodec::ActionGeneric,
               {check([&] { EXPECT_EQ(m.selection(), 2u) << "the list is selected while it runs"; }),
                release(Key::K_Up),  // at the first row: stays
                release(Key::K_Down), release(Key::K_Down),  // only two current missions
                release(Key::K_Return),
                check([&] {
                  EXPECT_EQ(m.slot(3).handle->text[0], "a\n---\nb\n---\nc");
                  EXPECT_TRUE(m.slot(3).visible);
                  EXPECT_EQ(m.selection(), 3u);
                }),
                release(Key::K_Down), release(Key::K_ESCAPE),  // the content dialog
                check([&] { EXPECT_EQ(m.selection(), 2u); }), release(Key::K_ESCAPE)});
  // The row and the scroll position outlast the dialogs, while the selection and the viewer go
  // back to what they were.
  EXPECT_EQ(m.slot(2).value, 1) << "the older mission's row";
  EXPECT_EQ(m.slot(3).scroll, 1);
  EXPECT_EQ(m.slot(3).visible, viewerShown);
  EXPECT_EQ(m.selection(), 0u);
  EXPECT_TRUE(root->isActive());
}

TEST_F(GameMenuSlots, NoDialogForAnEmptyKind) {
  constexpr int32_t kExec = 7;
  Instance entry{"MI_ENTRY", {{"TYPE", 1}, {"FLAGS", kSelectable}, {"ONSELACTION", kExec}}, {{"ONSELACTION_S", "EFFECTS MI_LIST"}}, {}};
  Instance list{"MI_LIST", {{"TYPE", 7}}, {{"USERSTRING", "FAILEDMISSIONS"}}, {}};
  // The only mission is running, so the list of failed ones has nothing to select.
  openWithQuests({entry, list}).add("running", QuestLog::Section::Mission);
  activateWith(KeyCodec::ActionGeneric, {});
  EXPECT_EQ(dialogsSeen, 0);
  // The list is still shown, although no dialog was opened for it.
  EXPECT_TRUE(open().slot(1).visible);
}

}  // namespace

#pragma once

#include "../shell/morrakfixture.h"

#include "camera.h"
#include "ui/dialogmenu.h"
#include "ui/inventorymenu.h"
#include "world/objects/interactive.h"
#include "utils/keycodec.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <skarda/addon/npc.h>
#include <skarda/world/vob.h>
#include <skarda_kit/fnt_writer.h>
#include <vantor_kit/paintshapes.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace dialogfixture {

using Choice  = GameScript::DlgChoice;
using Choices = std::vector<Choice>;

using gamegpu::tgaOf;

// Every byte below 128 is a glyph `width` wide; the line height is 10.
inline std::vector<std::byte> glyphs(uint8_t width) {
  skarda_kit::FntWriter f;
  f.height(10);
  for (int i = 0; i < 128; ++i) f.glyph({i == 0 ? uint8_t(0) : width, 0, 0, 1, 1});
  return f.build();
}

struct TestDialog : DialogMenu {
  using DialogMenu::DialogMenu;
  using DialogMenu::keyDownEvent;
  using DialogMenu::keyUpEvent;
  using DialogMenu::mouseDownEvent;
  using DialogMenu::mouseWheelEvent;
  using DialogMenu::paintEvent;
};

// A game object over a kit folder with the dialogue textures and fonts, a world with the player
// and one character, and a dialogue window whose script is a table: each choice's function
// leads to the sub-choices listed under it, and may say lines through the pipe.
class DialogFixture : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    put("_work/Data/font_old_10_white.fnt", glyphs(6));
    put("_work/Data/font_old_10_white.tga", tgaOf(1, 1));
    put("_work/Data/font_old_10_white_hi.fnt", glyphs(6));
    put("_work/Data/font_old_10_white_hi.tga", tgaOf(1, 1));
  }
  void TearDown() override {
    dropDialog();
    MorrakFixture::TearDown();
  }
  void dropDialog() {
    dlg.reset();
    inv.reset();
    keys.reset();
    // The chest outlives the characters: it must not keep one as its user.
    if (pl != nullptr && pl->currentInteract == &chest) pl->setInteraction(nullptr, true);
    npcs.clear();
    world.reset();
  }
  // Everything gone, for the next case of a table to start anew.
  void resetAll() {
    dropDialog();
    morrak.reset();
    res.reset();
    cmd.reset();
    top.clear();
    important.clear();
    subs.clear();
    onRun.clear();
    asked.clear();
    ran.clear();
  }

  void makeDialog(bool animated = true, bool withTextures = true) {
    if (withTextures) {
      put("_work/Data/DLG_CHOICE.TGA", tgaOf(4, 4));
      put("_work/Data/DLG_AMBIENT.TGA", tgaOf(4, 4));
    }
    make();
    Resources::mountWork(folder.host() / "_work");
    Morrak::settingsSetI("GAME", "animatedWindows", animated ? 1 : 0);
    Morrak::settingsSetI("GAME", "subTitles", 1);
    Morrak::settingsSetI("GAME", "subTitlesPlayer", 1);
    world = std::make_unique<World>("TEST.ZEN");
    pl    = &addNpc("Hero");
    npc   = &addNpc("Trader");
    keys  = std::make_unique<KeyCodec>();
    inv   = std::make_unique<InventoryMenu>(*keys);
    dlg   = std::make_unique<TestDialog>(*inv);
    dlg->resize(800, 600);
    dlg->script.choices = [this](Npc&, Npc&, const std::vector<uint32_t>& except, bool imp) {
      asked.push_back({except, imp});
      return imp && !important.empty() ? important : top;
    };
    dlg->script.exec = [this](const Choice& c, Npc&, Npc&) {
      ran.push_back(c.scriptFn);
      if (auto it = onRun.find(c.scriptFn); it != onRun.end()) it->second();
    };
    dlg->script.update = [this](const Choice& c, Npc&, Npc&) {
      auto it = subs.find(c.scriptFn);
      return it != subs.end() ? it->second : Choices();
    };
    dlg->script.message     = [](std::string_view name) { return "text of " + std::string(name); };
    dlg->script.messageTime = [this](std::string_view) { return lineTime; };
  }

  Npc& addNpc(const std::string& name) {
    auto n         = std::make_unique<Npc>(*world, size_t(-1), "");
    n->hnpc        = std::make_shared<skarda::INpc>();
    n->hnpc->name[0] = name;
    npcs.push_back(std::move(n));
    return *npcs.back();
  }

  static Choice choice(const std::string& title, uint32_t fn, bool isTrade = false) {
    Choice c;
    c.title    = title;
    c.scriptFn = fn;
    c.isTrade  = isTrade;
    return c;
  }

  // Opens the pipe and runs the first tick.
  AiOuputPipe* start() {
    AiOuputPipe* out = nullptr;
    dlg->openPipe(*pl, *npc, out);
    dlg->tick(0);
    return out;
  }

  // The player at a chest whose lock it must pick: the inventory shows the lock-picking screen.
  void openLockedChest() {
    chest.vobType     = int32_t(skarda::VirtualObjectType::oCMobContainer);
    chest.pickLockStr = "LR";
    inv->open(*pl, chest);
    ASSERT_EQ(inv->isOpen(), InventoryMenu::State::LockPicking);
  }
  // The player leaves the chest and the inventory closes.
  void leaveChest() {
    inv->close();
    pl->setInteraction(nullptr, true);
  }

  void press(Vantor::Event::KeyType k) {
    Vantor::KeyEvent e(k, Vantor::Event::M_NoModifier, Vantor::Event::KeyDown);
    dlg->keyDownEvent(e);
  }
  // Ticks until no line runs, in steps of dt.
  void runLines(uint64_t dt = 100) {
    for (int i = 0; i < 1000 && dlg->currentLine().time != 0; ++i) dlg->tick(dt);
  }

  std::vector<vantor_kit::Shape> paint() {
    vantor_kit::RecordingPaintDevice dev;
    Vantor::TextureAtlas atlas;
    Vantor::PaintEvent e(dev, atlas, uint32_t(dlg->w()), uint32_t(dlg->h()));
    dlg->paintEvent(e);
    return vantor_kit::shapesOf(dev);
  }
  static bool hasRect(const std::vector<vantor_kit::Shape>& shapes, int x, int y, int w, int h) {
    for (const auto& s : shapes)
      if (s.kind == vantor_kit::Shape::Rect && s.x == x && s.y == y && s.w == w && s.h == h) return true;
    return false;
  }

  struct Asked {
    std::vector<uint32_t> except;
    bool important;
  };

  std::unique_ptr<World> world;
  // Made before the characters, so it outlives any that use it.
  Interactive chest;
  std::vector<std::unique_ptr<Npc>> npcs;
  Npc* pl  = nullptr;
  Npc* npc = nullptr;
  std::unique_ptr<KeyCodec> keys;
  std::unique_ptr<InventoryMenu> inv;
  std::unique_ptr<TestDialog> dlg;

  Choices top, important;
  std::map<uint32_t, Choices> subs;
  std::map<uint32_t, std::function<void()>> onRun;
  std::vector<Asked> asked;
  std::vector<uint32_t> ran;
  uint64_t lineTime = 0;
};

}  // namespace dialogfixture

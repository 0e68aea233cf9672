/*
 * Sets up a throwaway game folder with a compiled script and a cutscene library of two lines, then
 * counts heap allocations while the same line times are asked for repeatedly. The script is in the
 * folder before the GameScript is built, and the library before initDialogs is called. Each name
 * gets one uncounted lookup ahead of its counted ones.
 */
#include "commandline.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <countingnew.h>
#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/gamescripts.h>
#include <skarda_kit/cutscene_writer.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>
#include <Vantor/system/environment.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// A line's time, once worked out, is asked for with every spoken line: the cached answer takes
// no allocation and loads no voice file, however long the name.
TEST(MessageTimeAlloc, ACachedTimeAllocatesNothing) {
  Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
  game_kit::GameFolder folder;
  const auto script = game_kit::gameScript().build();
  folder.file("_work/Data/Scripts/_compiled/MORRAK.DAT",
              std::string_view(reinterpret_cast<const char*>(script.data()), script.size()));
  vantor_kit::FakeBackend backend;
  Vantor::Device device(backend);
  game_kit::Argv args({"-g", folder.root()});
  // The empty root list gives install detection nowhere on this machine to look.
  static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
  CommandLine cmd(args.argc(), args.argv(), noInstall);
  Resources res(device);
  Morrak game;
  GameSession session;
  GameScript gs(session);

  // The second name has 204 characters, too long for a std::string to hold inline, so even a
  // temporary copy of it during a lookup would show in the count.
  const std::vector<std::string> names = {"DIA_SHORT", "DIA_" + std::string(200, 'L')};
  std::vector<skarda_kit::ArchiveObjectNode> lines;
  for (size_t i = 0; i < names.size(); ++i) lines.push_back(skarda_kit::line_object(uint32_t(10 + 10 * i), names[i], false));
  const auto lib = skarda_kit::one_object_document(skarda_kit::ArchiveEncoding::BINARY,
                                                   skarda_kit::library_object(1, std::move(lines)))
                       .write();
  folder.file("_work/Data/Scripts/content/CUTSCENE/OU.DAT",
              std::string_view(reinterpret_cast<const char*>(lib.data()), lib.size()));
  gs.initDialogs();

  for (const auto& n : names) {
    SCOPED_TRACE(n.size());
    // This first lookup stays outside the count, and a zero time ends the test, since repeating it
    // would say nothing about a cached answer.
    ASSERT_NE(gs.messageTime(n), 0u);
    const size_t before = allocationCount();
    for (int i = 0; i < 100; ++i) (void)gs.messageTime(n);
    EXPECT_EQ(allocationCount() - before, 0u);
  }
}

}  // namespace

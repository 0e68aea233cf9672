#include "gamescript.h"

#include "commandline.h"
#include "game/gamesession.h"
#include "morrak.h"
#include "resources.h"
#include "utils/fileutil.h"
#include "utils/string_frm.h"
#include "world/objects/sound.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <Vantor/utility/textcodec.h>
#include <skarda/archive.h>
#include <skarda/stream.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>

namespace {

// The part after the last '\' or '/': a name from a mod's settings may carry a path.
std::string_view lastSegment(std::string_view name) {
  const size_t at = name.find_last_of("\\/");
  return at == std::string_view::npos ? name : name.substr(at + 1);
}

skarda::GameVersion edition() {
  return Morrak::inst()->version().game == 2 ? skarda::GameVersion::MORRAK_2 : skarda::GameVersion::MORRAK_1;
}

// How far a line's voice is heard, cm.
constexpr float dialogRange = 2000.f;
// A line's reading time never exceeds this, ms.
constexpr uint32_t maxTextTime = 16000;

}  // namespace

bool GameScript::readDialogs(skarda::Read& in) {
  auto ar  = skarda::ReadArchive::from(&in);
  auto lib = ar != nullptr ? ar->read_object<skarda::CutsceneLibrary>(edition()) : nullptr;
  if (lib == nullptr) return false;
  dialogs = std::move(lib);
  return true;
}

void GameScript::loadDialogOU() {
  const std::string base(Morrak::inst()->defaultOutputUnits());
  const std::string candidates[] = {base + ".BIN", base + ".DAT"};
  const CommandLine& cmd = CommandLine::inst();
  for (const std::string& name : candidates) {
    // A file that cannot be opened or read is as good as missing: the next one is tried.
    try {
      const std::string_view segment = lastSegment(name);
      for (std::string_view inArchive : {std::string_view(name), segment}) {
        if (!Resources::hasFile(inArchive)) continue;
        auto in = Resources::getFileBuffer(inArchive);
        if (in != nullptr && readDialogs(*in)) return;
        throw std::runtime_error("unreadable");
      }
      // On disk only the file name counts, so no name leads out of the cutscene folders.
      const std::u16string file = Vantor::TextCodec::toUtf16(lastSegment(std::string_view(name).substr(0, 255)));
      if (file.empty()) continue;
      std::u16string path = FileUtil::caseInsensitiveSegment(cmd.cutscenePath(), file, Vantor::Dir::FT_File);
      if (!FileUtil::exists(path) && vmLang >= 0)
        path = FileUtil::caseInsensitiveSegment(cmd.cutscenePath(ScriptLang(vmLang)), file, Vantor::Dir::FT_File);
      auto in = skarda::Read::from(std::filesystem::path(path));
      if (in != nullptr && readDialogs(*in)) return;
    } catch (const std::exception&) {
    }
  }
  Vantor::Log::e("none of Zen-files for OU could be loaded");
}

std::string_view GameScript::messageByName(std::string_view name) const {
  const auto block = dialogs->block_by_name(name);
  if (block == nullptr) return {};
  const auto msg = block->get_message();
  return msg != nullptr ? std::string_view(msg->text) : std::string_view();
}

std::string_view GameScript::messageFromSvm(std::string_view id, int voice) const {
  return svm->find(id, voice);
}

uint32_t GameScript::messageTime(std::string_view name) {
  msgTimingKey.assign(name);
  if (auto it = msgTimings.find(msgTimingKey); it != msgTimings.end() && it->second != 0) return it->second;

  uint32_t time = 0;
  const string_frm<64> wav(name, ".WAV");
  const Vantor::Sound voice = Resources::loadSoundBuffer(wav.view());
  if (const uint64_t len = voice.isEmpty() ? 0 : voice.timeLength(); len > 0) {
    time = uint32_t(std::min<uint64_t>(len, UINT32_MAX));
  } else {
    const double t = double(messageByName(name).size()) * double(viewTimePerChar);
    time           = uint32_t(std::clamp(t, 0.0, double(maxTextTime)));
  }
  msgTimings[msgTimingKey] = time;
  return time;
}

bool GameScript::aiOutput(Npc& npc, std::string_view name, bool overlay) {
  const string_frm<64> wav(name, ".WAV");
  if (World* w = world()) {
    // The line plays to its end on its own; how long the character is busy comes from messageTime.
    uint64_t length = 0;
    w->addDlgSound(wav.view(), npc.mapHeadBone(), dialogRange, length);
  }
  npc.setAiOutputBarrier(messageTime(name), overlay);
  return true;
}

bool GameScript::aiOutputSvm(Npc& npc, std::string_view name, bool overlay) {
  if (overlay) {
    if (tickCount() < svmBarrier) return true;
    svmBarrier = tickCount() + messageTime(name);
  }
  if (!name.empty()) aiOutput(npc, name, overlay);
  return true;
}

AiOuputPipe* GameScript::openDlgOuput(Npc& a, Npc& b) {
  // The conversation is the same whichever side asks: the player comes first.
  if (!a.isPlayer()) return owner.openDlgOuput(b, a);
  return owner.openDlgOuput(a, b);
}

bool GameScript::GlobalOutput::output(Npc& npc, std::string_view name) {
  return owner.aiOutput(npc, name, false);
}

bool GameScript::GlobalOutput::outputSvm(Npc& npc, std::string_view name) {
  if (!name.empty()) owner.aiOutput(npc, name, false);
  return true;
}

bool GameScript::GlobalOutput::outputOv(Npc& npc, std::string_view name) {
  return owner.aiOutputSvm(npc, name, true);
}

bool GameScript::GlobalOutput::printScr(Npc&, int time, std::string_view msg, int x, int y, std::string_view font) {
  const VykFont& fnt = Resources::font(font, Resources::Normal, 1.0f);
  Morrak::inst()->onPrintScreen(msg, x, y, time, fnt);
  return true;
}

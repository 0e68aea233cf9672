// The demo played through as a player plays it: the real program started from its main menu in a
// window, driven only by keys sent to that window (the actions of demo_playthrough.txt), and judged
// only by what a player gets from it: the window's pictures, the sound that comes out (OpenAL
// Soft's wave output, written for the whole run), the files it writes and its log.
//
// A step that fails names itself; the pictures the run took and its sound stay in a folder below
// the build tree that the failure names, beside the tail of the program's log. The window takes the
// whole of the tests' screen (640 x 512, a quarter of a usual one): at half that the inventory has
// no room for a row of its cells.
#include "demorun.h"
#include "demoscripts.h"
#include "picturediff.h"
#include "playthroughscript.h"
#include "soundtrack.h"
#include "testpaths.h"

#include "demoassets.h"
#include "demovideo.h"

#include <game_kit/bink/openvideo.h>

#include <game_kit/programwindow.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using demorun::contains;
using demorun::Picture;
using demorun::PlayAction;

const std::string kTitle = "Morrak II";
const std::string kZspy  = "[zspy]: ";
// Channel differences up to this are the same colour: lavapipe's frames of one view differ by
// little more than rounding.
constexpr int kTolerance = 24;
// A picture that moved by more than this share of its pixels shows something else.
constexpr double kOtherPicture = 0.3;
// The player's own settings: subtitles on, and the dialogue's windows without their opening
// animation, so the line's text shows for as long as it is spoken.
const std::string kPlayerSettings =
    "[GAME]\r\n"
    "subTitles=1\r\n"
    "animatedWindows=0\r\n";
// The footfall's and the spoken line's pitches, as the demo writes them: triangle waves of 25 and
// (first syllable) 30 samples at 22050 per second. The room's wind (100 samples) has neither
// among its harmonics.
constexpr double kFootstepHertz = 22050.0 / 25;
constexpr double kVoiceHertz    = 22050.0 / 30;

Picture pictureOf(const vantor_kit::WindowPixels& px) {
  Picture p;
  p.w = uint32_t(px.w);
  p.h = uint32_t(px.h);
  p.rgba.reserve(px.rgb.size() * 4);
  for (uint32_t c : px.rgb) p.rgba.insert(p.rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
  return p;
}

double changed(const Picture& a, const Picture& b) {
  return demorun::comparePictures(a, b, kTolerance).fraction();
}

// Pixels of the interface's letters within the rows [y0, y1) of the middle three quarters of the
// width: near white (the plain fonts) or a bright yellow (the spoken lines of others). The room
// lit by its one warm light has neither.
size_t letterPixels(const Picture& p, uint32_t y0, uint32_t y1) {
  size_t n = 0;
  for (uint32_t y = y0; y < std::min(y1, p.h); ++y)
    for (uint32_t x = p.w / 8; x < p.w - p.w / 8; ++x) {
      const uint8_t* c = p.at(x, y);
      const bool white  = c[0] >= 200 && c[1] >= 200 && c[2] >= 200;
      const bool yellow = c[0] >= 200 && c[1] >= 160 && c[2] <= 110;
      n += white || yellow ? 1 : 0;
    }
  return n;
}

// The band the spoken line's text is drawn in: from 20 pixels below the top, its two rows within
// 110 pixels. The talk's shots put the tip of a character's head just below that.
size_t subtitleLetters(const Picture& p) {
  return letterPixels(p, 15, 125);
}

// The share of the pixels of the region the hero's drawn sword shows in that differ: the narrow
// band just left of him, from his hip up, where the camera behind him sees it; clear of the dust
// further left and of the guide's sword above his head.
double swordChange(const Picture& a, const Picture& b) {
  if (a.w != b.w || a.h != b.h) return 1;
  size_t n = 0, total = 0;
  for (uint32_t y = a.h / 4; y < a.h * 11 / 20; ++y)
    for (uint32_t x = a.w * 37 / 100; x < a.w * 44 / 100; ++x) {
      const uint8_t* p = a.at(x, y);
      const uint8_t* q = b.at(x, y);
      bool differs     = false;
      for (int c = 0; c < 3; ++c) differs = differs || std::abs(int(p[c]) - int(q[c])) > kTolerance;
      n += differs ? 1 : 0;
      ++total;
    }
  return total == 0 ? 1 : double(n) / double(total);
}

// The rat's hit points after `blows` blows of the hero's sword, as its state tells them.
std::string ratHitPoints(int blows) {
  return demo::kCreatureHitPoints +
         std::to_string(demo::kCreatureHitPointsMax - blows * (demo::kHeroStrength + demo::kSwordDamage));
}

// The share of the pixels of rows [y0, y1) near the colour 0xRRGGBB. The screen's brightness and
// the picture's scaling move a video's colours a little, never from one hue to another.
double shareOf(const Picture& p, uint32_t y0, uint32_t y1, uint32_t rgb) {
  size_t n = 0, total = 0;
  const int want[3] = {int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF)};
  for (uint32_t y = y0; y < std::min(y1, p.h); ++y)
    for (uint32_t x = 0; x < p.w; ++x) {
      const uint8_t* c = p.at(x, y);
      bool near        = true;
      for (int k = 0; k < 3; ++k) near = near && std::abs(int(c[k]) - want[k]) <= 60;
      n += near ? 1 : 0;
      ++total;
    }
  return total == 0 ? 0 : double(n) / double(total);
}

// Whether the demo's video fills the window: its upper colour over most of the upper half, its
// lower colour over most of the lower half (the picture is letterboxed in black).
bool showsTheVideo(const Picture& p) {
  return shareOf(p, 0, p.h / 2, demo::kVideoUpperColour) >= 0.6 &&
         shareOf(p, p.h / 2, p.h, demo::kVideoLowerColour) >= 0.6;
}

// The video's sound as the program's own decoder gives it from the file the demo writes.
demorun::Soundtrack videoSound() {
  BinkKit::OpenVideo v(demo::videoFile());
  demorun::Soundtrack s;
  s.rate = v.video.audio(0).sampleRate;
  for (size_t f = 0; f < v.video.frameCount(); ++f) {
    const std::vector<float>& a = v.video.nextFrame().audio(0);
    s.samples.insert(s.samples.end(), a.begin(), a.end());
  }
  return s;
}

std::string tail(const std::string& text, size_t lines) {
  const std::vector<std::string> all = demorun::linesOf(text);
  std::string out;
  for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) out += all[i] + "\n";
  return out;
}

// A moment of the run: when, and how far the sound output had got.
struct Mark {
  Clock::time_point at;
  std::uintmax_t waveBytes = 0;
  size_t logBytes          = 0;
};

struct StepRecord {
  std::string name;
  Mark begin, end;
  std::vector<std::pair<std::string, Picture>> pictures;
  std::map<std::string, Mark> marks;
  std::vector<std::string> failures;
  int resends = 0;
  // How much the picture changed by itself while the step stood still (its "still" wait).
  double stillNoise = 0;

  const Picture* picture(const std::string& label) const {
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it)
      if (it->first == label) return &it->second;
    return nullptr;
  }
};

class DemoPlayThrough : public ::testing::Test {
 protected:
  void SetUp() override {
    if (demorun::noVulkanDriver()) GTEST_SKIP() << "needs a Vulkan driver: run under tools/with-display";
    keep = fs::current_path() / ("playthrough-" + std::to_string(::getpid()));
    fs::remove_all(keep);
    fs::create_directories(keep);
    installation.emplace("installation");
    const auto w = demorun::writeDemo(installation->path());
    ASSERT_EQ(w.exitCode, 0) << w.err;
    std::ifstream script(fs::path(TestPaths::sourceDir()) / "game/tests/demo/demo_playthrough.txt");
    std::stringstream text;
    text << script.rdbuf();
    actions = demorun::parsePlayScript(text.str());
    ASSERT_FALSE(actions.empty());
  }

  void TearDown() override {
    if (!HasFailure() && !keep.empty()) fs::remove_all(keep);
  }

  // OpenAL Soft reads its settings from the file its variable names: stereo 16-bit samples at
  // 44100 per second, into a wave file of the run.
  std::vector<game_kit::EnvChange> soundToFile() {
    const fs::path conf = keep / "alsoft.conf";
    std::ofstream(conf) << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = "
                        << wave().string() << "\n";
    return {{"ALSOFT_DRIVERS", "wave"}, {"ALSOFT_CONF", conf.string()}};
  }
  fs::path wave() const { return keep / "sound.wav"; }

  Mark mark() const {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(wave(), ec);
    return {Clock::now(), ec ? 0 : size, log().size()};
  }

  std::string log() const { return game_kit::readFile(cwd / "log.txt").value_or(""); }
  bool logHas(const std::string& line) const { return contains(log(), line); }

  std::optional<Picture> look() const {
    const auto px = game_kit::pictureOfWindow(kTitle);
    if (!px || px->w == 0) return std::nullopt;
    return pictureOf(*px);
  }

  StepRecord& current() { return records.back(); }

  // Marks the moment under `label`, and a label the step marked before under `label 2`, `label 3`...
  void markAgain(const std::string& label) {
    std::string key = label;
    for (int n = 2; current().marks.count(key) != 0; ++n) key = label + " " + std::to_string(n);
    current().marks[key] = mark();
  }

  void keepPicture(const std::string& label, const Picture& p) { current().pictures.emplace_back(label, p); }

  // The latest picture this step kept, or the one before the step when it kept none.
  const Picture* lastKept() const {
    for (auto r = records.rbegin(); r != records.rend(); ++r)
      if (!r->pictures.empty()) return &r->pictures.back().second;
    return nullptr;
  }

  // How much two pictures of the standing scene a second apart differ: the dust, the guide's
  // breathing, the frame's own noise. A change the player caused shows above it. The same of the
  // region the hero's drawn sword shows in.
  double stillNoise = 0;
  double swordNoise = 0;

  // Each sight or log line a step can wait for: true once it is there.
  bool holds(const std::string& what) {
    if (const std::optional<bool> seen = holdsForSaves(what)) return *seen;
    if (what == "window_gone") return !game_kit::windowShown(kTitle);
    if (what == "hero_near") return logHas(kZspy + demo::kHeroNear);
    if (what == "guide_asked") return logHas(kZspy + demo::kGuideAsked);
    if (what == "farewell") return logHas(kZspy + demo::kGuideFarewell);
    if (what == "apple_taken") return logHas(kZspy + demo::kChestApples + "2");
    if (what == "rat_lurks") return logHas(kZspy + demo::kCreatureLurks);
    if (what == "rat_hurt") return logHas(kZspy + ratHitPoints(1));
    if (what == "rat_dead") {
      if (!logHas(kZspy + demo::kCreatureName + demo::kDies)) return false;
      current().marks["dead"] = mark();
      return true;
    }
    const std::optional<Picture> now = look();
    if (!now) return false;
    if (what == "menu_shown") {
      // The menu has drawn its picture: more than the one colour a window starts with.
      if (distinctColours(*now) < 3) return false;
      keepPicture("menu", *now);
      return true;
    }
    if (what == "world_shown") {
      const Picture* menu = current().picture("menu");
      if (!logHas(kZspy + demo::kGuide + " stands at " + demo::kGuidePoint)) return false;
      if (menu != nullptr && changed(*now, *menu) < kOtherPicture) return false;
      keepPicture("world", *now);
      return true;
    }
    if (what == "still") {
      current().marks["still from"] = mark();
      std::this_thread::sleep_for(1s);
      const std::optional<Picture> later = look();
      if (!later) return false;
      current().marks["still to"] = mark();
      stillNoise                  = changed(*now, *later);
      current().stillNoise        = stillNoise;
      swordNoise                  = swordChange(*now, *later);
      keepPicture("still", *later);
      return true;
    }
    if (what == "screen_changed") {
      const Picture* before = lastKept();
      if (before != nullptr && changed(*now, *before) <= std::max(0.05, 2 * stillNoise + 0.02)) return false;
      keepPicture("changed", *now);
      return true;
    }
    if (what == "sword_drawn") {
      // The sword shows in the hero's hand, beside him: the picture changes there, beyond what
      // standing still changes.
      const Picture* before = current().picture("still");
      if (before == nullptr || swordChange(*now, *before) <= std::max(0.002, 2 * swordNoise + 0.001)) return false;
      keepPicture("sword drawn", *now);
      return true;
    }
    if (what == "video_shown") {
      if (!showsTheVideo(*now)) return false;
      current().marks["video shown"] = mark();
      keepPicture("video", *now);
      return true;
    }
    if (what == "world_back") {
      // The world as it was before the video, the game going on from where it stopped.
      const Picture* before = current().picture("seen");
      if (before == nullptr || changed(*now, *before) > std::max(0.05, 2 * stillNoise + 0.02)) return false;
      current().marks["world back"] = mark();
      keepPicture("world back", *now);
      return true;
    }
    if (what == "seen") {
      current().marks["seen " + std::to_string(current().pictures.size())] = mark();
      keepPicture("seen", *now);
      return true;
    }
    if (what == "screen_kept") {
      std::this_thread::sleep_for(700ms);
      const std::optional<Picture> later = look();
      if (!later || changed(*now, *later) > stillNoise + 0.02) return false;
      keepPicture("kept", *later);
      return true;
    }
    if (what == "subtitle_shown" || what == "subtitle_gone") {
      const Picture* before = current().picture("kept");
      const size_t plain    = before != nullptr ? subtitleLetters(*before) : 0;
      const size_t letters  = subtitleLetters(*now);
      // The line's two rows of small letters light a few dozen pixels; the sky behind them none.
      const bool shown = letters >= std::max<size_t>(12, 3 * plain + 8);
      const bool gone  = letters <= plain + plain / 2 + 4;
      if (what == "subtitle_shown" && shown) keepPicture("subtitle", *now);
      if (what == "subtitle_gone" && gone) keepPicture("no subtitle", *now);
      return what == "subtitle_shown" ? shown : gone;
    }
    ADD_FAILURE() << "the play-through waits for what no step knows: " << what;
    return true;
  }

  static size_t distinctColours(const Picture& p) {
    std::vector<uint32_t> seen;
    for (size_t i = 0; i + 3 < p.rgba.size() && seen.size() < 3; i += 4 * 97) {
      const uint32_t c = uint32_t(p.rgba[i]) << 16 | uint32_t(p.rgba[i + 1]) << 8 | p.rgba[i + 2];
      if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    return seen.size();
  }

  bool send(const PlayAction& a) {
    switch (a.kind) {
      case PlayAction::Kind::Tap: {
        std::vector<game_kit::KeyStroke> strokes;
        for (const std::string& k : a.keys) strokes.push_back({k});
        return game_kit::typeIntoWindow(kTitle, strokes);
      }
      case PlayAction::Kind::Press:
      case PlayAction::Kind::Release:
        return game_kit::keyInWindow(kTitle, a.keys.front(), a.kind == PlayAction::Kind::Press);
      case PlayAction::Kind::Pause:
        std::this_thread::sleep_for(a.ms);
        return true;
      case PlayAction::Kind::Await:
        return true;
    }
    return false;
  }

  // Waits for `a.what`, doing the step's actions since its last wait again every `a.resend`;
  // false when the program's window went or the limit passed first.
  bool await(const PlayAction& a, const std::vector<const PlayAction*>& since) {
    const auto limit  = 120s;
    const auto start  = Clock::now();
    auto lastSent     = start;
    while (Clock::now() - start < limit) {
      if (holds(a.what)) return true;
      if (a.what != "window_gone" && !game_kit::windowShown(kTitle)) {
        current().failures.push_back("the window went while waiting for " + a.what);
        return false;
      }
      if (a.resend.count() > 0 && Clock::now() - lastSent >= a.resend) {
        for (const PlayAction* again : since) send(*again);
        ++current().resends;
        lastSent = Clock::now();
      }
      std::this_thread::sleep_for(100ms);
    }
    current().failures.push_back(a.what + " did not come within " +
                                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                                 " s (line " + std::to_string(a.line) + " of the play-through)");
    return false;
  }

  // Plays the whole file; a step that cannot go on ends the run: the window is asked to close.
  void play() {
    const auto started = Clock::now();
    std::vector<const PlayAction*> since;
    for (const PlayAction& a : actions) {
      if (records.empty() || records.back().name != a.step) {
        if (!records.empty()) records.back().end = mark();
        records.push_back({});
        current().name  = a.step;
        current().begin = mark();
        since.clear();
        std::printf("[ play ] %s at %.1f s\n", a.step.c_str(),
                    std::chrono::duration<double>(Clock::now() - started).count());
        std::fflush(stdout);
      }
      if (a.kind == PlayAction::Kind::Await) {
        if (!await(a, since)) {
          current().end = mark();
          game_kit::closeWindow(kTitle);
          return;
        }
        since.clear();
        continue;
      }
      if (a.kind == PlayAction::Kind::Release) markAgain("released " + a.keys.front());
      if (!send(a)) {
        current().failures.push_back("the keys of line " + std::to_string(a.line) + " found no window");
        game_kit::closeWindow(kTitle);
        return;
      }
      if (a.kind == PlayAction::Kind::Press) markAgain("pressed " + a.keys.front());
      since.push_back(&a);
    }
    if (!records.empty()) records.back().end = mark();
  }

  StepRecord* step(const std::string& name) {
    for (StepRecord& r : records)
      if (r.name == name) return &r;
    return nullptr;
  }

  // The samples of the sound output between two marks.
  std::pair<size_t, size_t> samplesBetween(const Mark& a, const Mark& b) const {
    const auto at = [this](const Mark& m) {
      return m.waveBytes > waveStart ? size_t((m.waveBytes - waveStart) / 4) : size_t(0);
    };
    return {at(a), at(b)};
  }

  // Whether the step's last sight differs from its standing picture by more than standing changes it
  // (the dust, the guide's breathing): a view that moved or turned, not a frame's noise.
  static bool viewChanged(const StepRecord& s) {
    const Picture* still = s.picture("still");
    const Picture* seen  = s.picture("seen");
    if (still == nullptr || seen == nullptr) return false;
    const double change = changed(*still, *seen);
    std::printf("[ play ] %s: %.4f of the picture changed (standing: %.4f)\n", s.name.c_str(), change, s.stillNoise);
    return change > std::max(0.05, 4 * s.stillNoise + 0.02);
  }

  // How well the demo's sound effect `name` matches the output between two marks; `slow` is the
  // output at a quarter of its rate, where matching a clip sample by sample takes its time.
  double heard(const demorun::Soundtrack& slow, const char* name, const Mark& a, const Mark& b) const {
    const demo::Files files = demo::sounds();
    const auto f            = files.find("_WORK/DATA/SOUND/SFX/" + std::string(name) + ".WAV");
    if (f == files.end()) return 0;
    const std::string wav(reinterpret_cast<const char*>(f->second.data()), f->second.size());
    return heard(slow, demorun::soundtrackOf(wav), a, b);
  }
  double heard(const demorun::Soundtrack& slow, const demorun::Soundtrack& sound, const Mark& a,
               const Mark& b) const {
    if (slow.rate == 0) return 0;
    const demorun::Soundtrack clip = demorun::resampled(sound, slow.rate);
    const auto [from, to]          = samplesBetween(a, b);
    return demorun::bestCorrelation(slow, clip, from / 4, to / 4);
  }

  // Saves every picture and names where they went.
  std::string keepEvidence() const {
    int n = 0;
    for (const StepRecord& r : records)
      for (const auto& [label, pic] : r.pictures) {
        char name[160];
        std::snprintf(name, sizeof(name), "%02d-%s-%s.png", n++, r.name.c_str(), label.c_str());
        std::string file = name;
        std::replace(file.begin(), file.end(), ' ', '_');
        demorun::pixmapOf(pic).save((keep / file).string().c_str());
      }
    std::ofstream(keep / "log.txt") << runLog;
    return "pictures, sound and log of the run: " + keep.string() + "\n--- log.txt (tail)\n" + tail(runLog, 40);
  }

  // Saving and loading: the saves step of the play-through, and a second run that loads its slot
  // from the main menu of a fresh start.

  // The save menu's first slot; the program keeps its slots in its working directory, which each
  // run has of its own below the build tree.
  static constexpr const char* kSlotFile = "save_slot_1.sav";

  // The world as the saves step saw it before it saved: what a load of that slot shows again.
  std::optional<Picture> savedWorld;

  std::optional<bool> holdsForSaves(const std::string& what) {
    // The slot is renamed into place once the whole save is written.
    if (what == "saved") return fs::exists(cwd / kSlotFile);
    if (what == "second_apple_taken") return logHas(kZspy + demo::kChestApples + "1");
    if (what == "chest_as_saved" || what == "chest_changed" || what == "chest_as_loaded") {
      if (!holds("screen_kept")) return false;
      current().pictures.back().first = what;
      return true;
    }
    if (what == "saved_world_back") {
      // Until the load has made its world, the load menu or the loading screen is seen instead.
      const Picture* world             = savedWorld ? &*savedWorld : firstPicture(current(), "still");
      const std::optional<Picture> now = look();
      if (world == nullptr || !now || changed(*now, *world) > std::max(0.05, 2 * stillNoise + 0.02))
        return false;
      keepPicture(what, *now);
      return true;
    }
    return std::nullopt;
  }

  static const Picture* firstPicture(const StepRecord& r, const std::string& label) {
    for (const auto& [l, pic] : r.pictures)
      if (l == label) return &pic;
    return nullptr;
  }

  // How a picture of the opened chest stands between the chest as saved and as changed after the
  // save: of the pixels where those two differ (the counts), how many it shows as saved and how
  // many as changed. Only the middle of the chest's list counts, where the room's dust does not
  // show through.
  struct Likeness {
    size_t asSaved = 0, asChanged = 0, differing = 0;
    bool saved() const { return differing > 0 && asSaved >= 20 && asSaved >= 3 * asChanged; }
    std::string describe() const {
      return std::to_string(asSaved) + " pixels as saved, " + std::to_string(asChanged) + " as changed, of " +
             std::to_string(differing);
    }
  };
  static Likeness likeness(const Picture& p, const Picture& saved, const Picture& changedChest) {
    Likeness l;
    if (p.w != saved.w || p.h != saved.h || p.w != changedChest.w || p.h != changedChest.h) return l;
    const auto near = [](const uint8_t* a, const uint8_t* b) {
      for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > kTolerance) return false;
      return true;
    };
    for (uint32_t y = p.h * 3 / 10; y < p.h * 7 / 10; ++y)
      for (uint32_t x = p.w / 10; x < p.w * 9 / 10; ++x) {
        if (near(saved.at(x, y), changedChest.at(x, y))) continue;
        ++l.differing;
        l.asSaved += near(p.at(x, y), saved.at(x, y)) ? 1 : 0;
        l.asChanged += near(p.at(x, y), changedChest.at(x, y)) ? 1 : 0;
      }
    return l;
  }

  // The saves step: the slot was written, the change after it was made, and the chest after the
  // load shows what it held when saved. Then a second run of the program, given that slot, loads it
  // from its main menu: the same world, the same chest.
  void checkSavedAndLoaded(const demorun::ProgramRun& r, std::vector<std::string>& failures) {
    const auto fail = [&failures](const std::string& stepName, const std::string& what) {
      failures.push_back(stepName + ": " + what);
    };
    const StepRecord* s = step("saves");
    if (s == nullptr) return fail("saves", "the step never ran");
    const auto slot = r.files.find(kSlotFile);
    if (slot == r.files.end()) return fail(s->name, std::string("the run left no ") + kSlotFile);
    checkThat(contains(r.log, kZspy + demo::kChestApples + "1"), s->name,
              "the second apple never left the chest", failures);
    const Picture* saved  = s->picture("chest_as_saved");
    const Picture* after  = s->picture("chest_changed");
    const Picture* loaded = s->picture("chest_as_loaded");
    const Picture* world  = firstPicture(*s, "still");
    if (saved == nullptr || after == nullptr || loaded == nullptr || world == nullptr)
      return fail(s->name, "the chest was not seen before the change, after it and after the load");
    const Likeness l = likeness(*loaded, *saved, *after);
    std::printf("[ play ] chest after the load: %s\n", l.describe().c_str());
    checkThat(l.saved(), s->name, "the chest after the load does not show it as saved: " + l.describe(),
              failures);

    // The second run, with its own script and records; the first run's stay for the evidence.
    const Picture savedChest = *saved, changedChest = *after;
    std::vector<StepRecord> first         = std::move(records);
    const std::vector<PlayAction> playing = std::move(actions);
    records.clear();
    std::ifstream script(fs::path(TestPaths::sourceDir()) / "game/tests/demo/demo_loaded_game.txt");
    std::stringstream text;
    text << script.rdbuf();
    actions          = demorun::parsePlayScript(text.str());
    savedWorld       = *world;
    const auto drive = [this](const fs::path& workingDir) {
      cwd = workingDir;
      play();
      return true;
    };
    const demorun::ProgramRun again = demorun::runProgram(
        {"-g", installation->root(), "-window"}, game_kit::kNeverClose, 120s, {}, {}, drive,
        demorun::Screen::Whole, {{"Morrak.ini", kPlayerSettings}, {kSlotFile, slot->second}});
    std::printf("[ play ] loaded game: %.1f s wall\n", again.child.wallSeconds);
    const size_t before = failures.size();
    for (const StepRecord& rec : records)
      for (const std::string& f : rec.failures) fail(rec.name, f);
    if (const StepRecord* l2 = step("loaded")) {
      const Picture* chest = l2->picture("chest_as_loaded");
      const Likeness k     = chest != nullptr ? likeness(*chest, savedChest, changedChest) : Likeness{};
      std::printf("[ play ] chest of the loaded slot: %s\n", k.describe().c_str());
      checkThat(k.saved(), l2->name,
                "the chest of the slot loaded from the main menu does not show it as saved: " + k.describe(),
                failures);
    } else {
      fail("loaded", "the step never ran");
    }
    checkThat(again.child.signal == 0 && again.child.exitCode == 0, "leave",
              "the program ended with status " + std::to_string(again.child.exitCode) + ", signal " +
                  std::to_string(again.child.signal),
              failures);
    checkThat(!again.crash.has_value() && !again.sanitizerReport(), "leave",
              "a crash.log or a sanitizer report", failures);
    if (failures.size() > before) fail("loaded", "log.txt of the second run (tail):\n" + tail(again.log, 30));
    actions = playing;
    for (StepRecord& rec : records) first.push_back(std::move(rec));
    records = std::move(first);
  }

  static void checkThat(bool ok, const std::string& stepName, const std::string& what,
                        std::vector<std::string>& failures) {
    if (!ok) failures.push_back(stepName + ": " + what);
  }

  std::optional<demorun::BuildTreeFolder> installation;
  fs::path keep;
  fs::path cwd;
  std::vector<PlayAction> actions;
  std::vector<StepRecord> records;
  std::string runLog;
  size_t waveStart = 0;
};

TEST_F(DemoPlayThrough, FromTheMainMenuToTheWayOut) {
  const auto drive = [this](const fs::path& workingDir) {
    cwd = workingDir;
    play();
    return true;
  };
  const demorun::ProgramRun r =
      demorun::runProgram({"-g", installation->root(), "-window"}, game_kit::kNeverClose, 600s, soundToFile(),
                          {kSlotFile}, drive, demorun::Screen::Whole, {{"Morrak.ini", kPlayerSettings}});
  runLog = r.log;
  std::printf("[ play ] %.1f s wall\n", r.child.wallSeconds);

  const std::string wav = game_kit::readFile(wave()).value_or("");
  waveStart             = demorun::sampleStart(wav);
  const demorun::Soundtrack sound = demorun::soundtrackOf(wav);
  const demorun::Soundtrack slowSound =
      sound.rate != 0 ? demorun::resampled(sound, sound.rate / 4) : demorun::Soundtrack{};

  std::vector<std::string> failures;
  const auto check = [&](const std::string& stepName, bool ok, const std::string& what) {
    if (!ok) failures.push_back(stepName + ": " + what);
  };
  for (const StepRecord& s : records)
    for (const std::string& f : s.failures) failures.push_back(s.name + ": " + f);
  check("sound", sound.rate == 44100 && sound.seconds() > 10, "no wave output of the run");

  // The world appears in place of the menu.
  if (const StepRecord* s = step("new_game")) {
    const Picture* menu  = s->picture("menu");
    const Picture* world = s->picture("world");
    check(s->name, menu != nullptr && world != nullptr && changed(*menu, *world) >= kOtherPicture,
          "the world's picture is not another than the menu's");
  }

  // The chest opens over the world, its apple goes to the hero, and the scripts count one apple
  // fewer in it.
  if (const StepRecord* s = step("chest")) {
    const std::string upToHere = r.log.substr(0, s->end.logBytes);
    check(s->name, contains(upToHere, kZspy + demo::kChestApples + "2"),
          "the scripts never saw the chest hold 2 apples");
    check(s->name, !contains(upToHere, kZspy + demo::kChestApples + "1"),
          "the chest gave more than one apple");
    const Picture* open  = nullptr;
    const Picture* taken = nullptr;
    int kept             = 0;
    for (const auto& [label, pic] : s->pictures)
      if (label == "kept") (kept++ == 0 ? open : taken) = &pic;
    check(s->name, open != nullptr && taken != nullptr && changed(*open, *taken) > 0.001,
          "the chest's screen looked the same after the apple was taken");
  }

  checkSavedAndLoaded(r, failures);

  // Running: the hero reaches the guide (his loop says so), and on the run a footfall is heard each
  // cycle, none while he stands.
  if (const StepRecord* s = step("walking")) {
    check(s->name, contains(r.log, kZspy + demo::kHeroNear), "the hero never came near the guide");
    check(s->name, viewChanged(*s), "the picture near the guide is the one the run started from");
    const auto standing = s->marks.find("still from");
    const auto standTo  = s->marks.find("still to");
    const auto pressed  = s->marks.find("pressed Up");
    const auto released = s->marks.find("released Up");
    if (standing != s->marks.end() && standTo != s->marks.end() && pressed != s->marks.end() &&
        released != s->marks.end() && sound.rate != 0) {
      // Windows of 10 ms: a footfall sounds for 60.
      const size_t window             = sound.rate / 100;
      const auto [stillFrom, stillTo] = samplesBetween(standing->second, standTo->second);
      const auto [runFrom, runTo]     = samplesBetween(pressed->second, released->second);
      const auto quiet       = demorun::toneLevels(sound, stillFrom, stillTo, window, kFootstepHertz);
      const auto run         = demorun::toneLevels(sound, runFrom, runTo, window, kFootstepHertz);
      const double calm      = quiet.empty() ? 0 : *std::max_element(quiet.begin(), quiet.end());
      const double loud      = run.empty() ? 0 : *std::max_element(run.begin(), run.end());
      const double threshold = std::max(0.01, 4 * calm);
      const size_t steps     = demorun::onsets(run, threshold).size();
      const double seconds   = double(runTo - runFrom) / sound.rate;
      std::printf("[ play ] footfalls: %zu in %.1f s, loudest %.4f over a standing %.4f\n", steps, seconds, loud,
                  calm);
      check(s->name, steps >= 3, "footfalls heard while running: " + std::to_string(steps) + " in " +
                                     std::to_string(seconds) + " s (loudest " + std::to_string(loud) +
                                     ", standing " + std::to_string(calm) + ")");
    } else {
      check(s->name, false, "the run was not timed against the sound output");
    }
  }

  // Talking: his topic is taken by key, his line is heard (the sound output holds the clip) and its
  // text shows, and the second of his two choices ends the talk.
  if (const StepRecord* s = step("talking")) {
    check(s->name, s->picture("subtitle") != nullptr, "the spoken line's text never showed");
    check(s->name, contains(r.log, kZspy + demo::kGuideFarewell), "the farewell was not taken");
    if (s->resends == 0)
      check(s->name, !contains(r.log, kZspy + demo::kGuideMore), "Down did not move to the second choice");
    if (sound.rate != 0) {
      const auto [from, to] = samplesBetween(s->begin, s->end);
      // The line as the demo writes it, at the output's rate; found first by its first syllable's
      // pitch, then matched sample by sample around there (at a quarter of the rate, for time).
      const demo::Files files = demo::sounds();
      const auto clipFile = files.find("_WORK/DATA/SOUND/SPEECH/" + std::string(demo::kDialogueLine) + ".WAV");
      ASSERT_NE(clipFile, files.end());
      const demorun::Soundtrack clip =
          demorun::soundtrackOf(std::string(reinterpret_cast<const char*>(clipFile->second.data()), clipFile->second.size()));
      const size_t window = sound.rate / 50;
      const auto levels   = demorun::toneLevels(sound, from, to, window, kVoiceHertz);
      const size_t loudest =
          levels.empty() ? 0 : size_t(std::max_element(levels.begin(), levels.end()) - levels.begin());
      const demorun::Soundtrack& slow    = slowSound;
      const demorun::Soundtrack clipSlow = demorun::resampled(clip, sound.rate / 4);
      const size_t at                    = (from + loudest * window) / 4;
      const size_t span                  = slow.rate;
      const double match =
          demorun::bestCorrelation(slow, clipSlow, at > span ? at - span : 0, at + span);
      std::printf("[ play ] spoken line: correlation %.2f\n", match);
      check(s->name, match >= 0.6, "the spoken line was not heard (correlation " + std::to_string(match) + ")");
    }
  }

  // The fight: the drawn sword shows; Up held while the thrust plays moves the hero no step (the
  // picture stays, no footfall is heard); the blow is heard and the rat's hit points fall.
  if (const StepRecord* s = step("fight")) {
    check(s->name, s->picture("sword drawn") != nullptr, "the drawn sword never showed");
    const Picture* heldFrom = nullptr;
    const Picture* heldTo   = nullptr;
    for (const auto& [label, pic] : s->pictures)
      if (label == "seen") (heldFrom == nullptr ? heldFrom : heldTo) = &pic;
    const double moved = heldFrom != nullptr && heldTo != nullptr ? changed(*heldFrom, *heldTo) : 1;
    std::printf("[ play ] thrust with Up held: %.4f of the picture changed (standing: %.4f)\n", moved, stillNoise);
    // The thrusting arm and its sword change a band of the picture by themselves (0.02-0.025 of it
    // seen); the footfalls below are the other sign of a step taken.
    check(s->name, moved <= stillNoise + 0.05,
          "Up held during the thrust moved the picture by " + std::to_string(moved));
    check(s->name, contains(r.log, kZspy + ratHitPoints(1)), "the rat's hit points did not fall after a blow");

    const auto at = [s](const std::string& label) -> std::optional<Mark> {
      const auto it = s->marks.find(label);
      return it == s->marks.end() ? std::nullopt : std::optional<Mark>(it->second);
    };
    const auto up = at("pressed Up"), upEnd = at("released Up"), still = at("still from"), stillEnd = at("still to");
    const auto blow = at("pressed Control_L");
    if (sound.rate != 0 && up && upEnd && still && stillEnd && blow) {
      const size_t window             = sound.rate / 100;
      const auto [stillFrom, stillTo] = samplesBetween(*still, *stillEnd);
      const auto [upFrom, upTo]       = samplesBetween(*up, *upEnd);
      const auto quiet  = demorun::toneLevels(sound, stillFrom, stillTo, window, kFootstepHertz);
      const auto held   = demorun::toneLevels(sound, upFrom, upTo, window, kFootstepHertz);
      const double calm = quiet.empty() ? 0 : *std::max_element(quiet.begin(), quiet.end());
      const size_t steps = demorun::onsets(held, std::max(0.01, 4 * calm)).size();
      check(s->name, steps == 0, "footfalls heard while the thrust held the hero: " + std::to_string(steps));

      const double blowHeard = heard(slowSound, demo::kHitSound, *blow, s->end);
      std::printf("[ play ] blow heard: %.2f\n", blowHeard);
      check(s->name, blowHeard >= 0.6, "the blow was not heard (correlation " + std::to_string(blowHeard) + ")");
    } else {
      check(s->name, false, "the fight was not timed against the sound output");
    }
  }

  // A second blow: the rat dies, crying its death cry, and stays dead: its lurking state starts no
  // more and its hit points are seen no more.
  if (const StepRecord* s = step("kill")) {
    const auto dead = s->marks.find("dead");
    check(s->name, dead != s->marks.end(), "the rat did not die of the second blow");
    const auto lastBlow = s->marks.find("pressed Control_L");
    if (sound.rate != 0 && dead != s->marks.end() && lastBlow != s->marks.end()) {
      const double cry = heard(slowSound, demo::kDeathCrySound, lastBlow->second, s->end);
      std::printf("[ play ] death cry heard: %.2f\n", cry);
      check(s->name, cry >= 0.6, "the death cry was not heard (correlation " + std::to_string(cry) + ")");
    }
    // To the end of the run: every later step gives the routine its time to come round.
    if (dead != s->marks.end() && dead->second.logBytes <= r.log.size()) {
      const std::string after = r.log.substr(dead->second.logBytes);
      check(s->name, !contains(after, kZspy + demo::kCreatureLurks) && !contains(after, kZspy + demo::kCreatureHitPoints),
            "the dead rat came back to its lurking");
    }
  }

  // The video the guide asks for a while after the rat's death: asked once, shown over the whole
  // window, its sound heard while it shows, and the world back after it.
  if (const StepRecord* s = step("video")) {
    const std::string asked = kZspy + demo::kVideoAsked + demo::kVideo;
    check(s->name, contains(r.log, asked), "the scripts never asked for the video");
    const size_t first = r.log.find(asked);
    check(s->name, first == std::string::npos || r.log.find(asked, first + 1) == std::string::npos,
          "the video was asked for more than once");
    const auto shown = s->marks.find("video shown");
    const auto back  = s->marks.find("world back");
    check(s->name, shown != s->marks.end(), "the video's picture never filled the window");
    check(s->name, back != s->marks.end(), "the world did not come back after the video");
    if (shown != s->marks.end() && back != s->marks.end()) {
      const auto secondsIn = [s](const Mark& m) {
        return std::chrono::duration<double>(m.at - s->begin.at).count();
      };
      std::printf("[ play ] video shown %.1f s into the step, the world back at %.1f s\n",
                  secondsIn(shown->second), secondsIn(back->second));
    }
    if (sound.rate != 0 && shown != s->marks.end() && back != s->marks.end()) {
      // Its sound starts with its first picture, which the window grab sees up to a poll later.
      Mark from = shown->second;
      const std::uintmax_t lead = 2 * sound.rate * 4;
      from.waveBytes = from.waveBytes > waveStart + lead ? from.waveBytes - lead : waveStart;
      const double videoHeard = heard(slowSound, videoSound(), from, back->second);
      std::printf("[ play ] video's sound heard: %.2f\n", videoHeard);
      check(s->name, videoHeard >= 0.6,
            "the video's sound was not heard (correlation " + std::to_string(videoHeard) + ")");
    }
  }

  // Turning on the spot: the view turns with the hero.
  if (const StepRecord* s = step("turning"))
    check(s->name, viewChanged(*s), "the picture after turning is the one before");

  // Leaving through the menu: the program ends by itself, cleanly.
  check("quit", r.child.signal == 0 && r.child.exitCode == 0,
        "the program ended with status " + std::to_string(r.child.exitCode) + ", signal " + std::to_string(r.child.signal));
  check("quit", contains(r.log, "Exiting, by item action (`LEAVE_GAME`)"), "the menu's last item did not end the game");
  check("quit", !r.crash.has_value(), "a crash.log was written");
  check("quit", !r.sanitizerReport(), "a sanitizer reported");

  if (!failures.empty()) {
    std::string all;
    for (const std::string& f : failures) all += f + "\n";
    ADD_FAILURE() << all << keepEvidence();
  }
}

}  // namespace

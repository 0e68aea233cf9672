#include "graphics/mesh/animation.h"

#include "resources.h"
#include "utils/saturate.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// Byte by byte and ASCII only, whatever the locale: names from archives may hold any bytes.
void toUpper(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
}

uint64_t blendTime(float seconds) {
  return saturateCast<uint64_t>(seconds * 1000.f);
}

// The pose picks combinations through an 8-bit number, so a table never needs more entries; a
// negative or absurd count from a script must neither wrap nor allocate gigabytes.
constexpr int32_t maxCombinations = 255;

size_t combinationCount(int32_t lastFrame) {
  return size_t(std::clamp(lastFrame, 0, maxCombinations));
}

// The middle pose of a combination; in 64 bits so that the lowest 32-bit count cannot overflow.
int64_t middlePose(int32_t lastFrame) {
  return (int64_t(lastFrame) - 1) / 2 + 1;
}

// The last sequence declared under each script name, kept up to date while sequences are appended.
// Scripts from mods may hold thousands of entries; a scan per entry would grow with their square.
class LastByScriptName {
 public:
  explicit LastByScriptName(const std::vector<Animation::Sequence>& all) {
    for (size_t i = 0; i < all.size(); ++i) added(all, i);
  }
  void added(const std::vector<Animation::Sequence>& all, size_t i) { last[all[i].askName] = i; }
  const Animation::Sequence* find(const std::vector<Animation::Sequence>& all,
                                  const std::string& name) const {
    auto it = last.find(name);
    return it == last.end() ? nullptr : &all[it->second];
  }

 private:
  std::unordered_map<std::string, size_t> last;
};

bool isRunTransition(std::string_view name) {
  static constexpr std::string_view runs[] = {
      "T_1HRUN_2_1H",   "T_2HRUN_2_2H",     "T_BOWRUN_2_BOW",
      "T_MAGRUN_2_MAG", "T_CBOWRUN_2_CBOW", "T_FISTRUN_2_FIST",
  };
  return std::find(std::begin(runs), std::end(runs), name) != std::end(runs);
}

}  // namespace

Animation::Animation(skarda::ModelScript& p, std::string_view name)
    : Animation(p, name, Resources::vdfsIndex()) {}

Animation::Animation(skarda::ModelScript& p, std::string_view name, const skarda::Vfs& files) {
  ref = std::move(p.aliases);

  for (auto& a : p.animations) {
    std::string fileName;
    fileName.reserve(name.size() + a.name.size() + 5);
    fileName.append(name).append("-").append(a.name).append(".MAN");

    AnimData& d  = *loadMAN(a, fileName, files).data;
    d.sfx        = std::move(a.sfx);
    d.gfx        = std::move(a.sfx_ground);
    d.events     = std::move(a.events);
    d.mmStartAni = std::move(a.morph);

    d.pfx.reserve(a.pfx.size() + a.pfx_stop.size());
    for (auto& start : a.pfx) {
      MdsParticleEffect e;
      static_cast<skarda::MdsParticleEffect&>(e) = std::move(start);
      d.pfx.push_back(std::move(e));
    }
    for (const auto& stop : a.pfx_stop) {
      MdsParticleEffect e;
      e.frame   = stop.frame;
      e.index   = stop.index;
      e.pfxStop = true;
      d.pfx.push_back(std::move(e));
    }
    std::stable_sort(d.pfx.begin(), d.pfx.end(), [](const MdsParticleEffect& l, const MdsParticleEffect& r) {
      return l.frame < r.frame;
    });
  }

  LastByScriptName declared(sequences);
  for (const auto& c : p.combinations) {
    const std::string key = c.model + std::to_string(middlePose(c.last_frame));

    const Sequence* middle = declared.find(sequences, key);
    if (middle == nullptr) {
      Vantor::Log::d("comb not found: ", c.name, " -> ", c.model, "(", key, ")");
      continue;
    }
    // Taken before the append, which may move the sequences.
    std::shared_ptr<AnimData> lent = middle->data;

    Sequence& sq = sequences.emplace_back();
    sq.animCls   = Transition;
    sq.name      = c.name;
    sq.askName   = c.model;
    sq.layer     = c.layer;
    sq.flags     = c.flags;
    sq.blendIn   = blendTime(c.blend_in);
    sq.blendOut  = blendTime(c.blend_out);
    sq.next      = c.next;
    sq.data      = std::move(lent);
    sq.comb.resize(combinationCount(c.last_frame), nullptr);
    declared.added(sequences, sequences.size() - 1);
  }

  meshDef = p.skeleton;
  setupIndex();
}

Animation::~Animation() = default;

Animation::Sequence& Animation::loadMAN(const skarda::MdsAnimation& hdr, std::string_view fileName,
                                        const skarda::Vfs& files) {
  Sequence& sq = sequences.emplace_back(hdr, fileName, files);
  if (sq.data == nullptr) {
    sq.data = std::make_shared<AnimData>();
    Vantor::Log::e("unable to load animation sequence: \"", fileName, "\"");
  }
  return sq;
}

void Animation::setupIndex() {
  for (auto& sq : sequences) sq.data->setupEvents(sq.data->fpsRate);

  LastByScriptName declared(sequences);
  for (const auto& a : ref) {
    const Sequence* target = declared.find(sequences, a.alias);
    if (target == nullptr) {
      Vantor::Log::d("alias not found: ", a.name, " -> ", a.alias);
      continue;
    }
    std::shared_ptr<AnimData> lent = target->data;

    Sequence& sq = sequences.emplace_back();
    sq.animCls   = Transition;
    sq.name      = a.name;
    sq.layer     = a.layer;
    sq.flags     = a.flags;
    sq.blendIn   = blendTime(a.blend_in);
    sq.blendOut  = blendTime(a.blend_out);
    sq.reverse   = a.direction == skarda::AnimationDirection::BACKWARD;
    sq.next      = a.next;
    sq.data      = std::move(lent);
    declared.added(sequences, sequences.size() - 1);
  }
  ref.clear();

  for (auto& sq : sequences) {
    toUpper(sq.name);
    toUpper(sq.next);
  }
  std::sort(sequences.begin(), sequences.end(),
            [](const Sequence& l, const Sequence& r) { return l.name < r.name; });

  // From here on the sequences stay where they are, so pointers to them may be taken. The tables
  // take what sequenceAsc would give, the first in the set's order, from one pass over the set.
  std::unordered_map<std::string_view, const Sequence*> firstDeclared;
  for (const auto& sq : sequences) firstDeclared.emplace(sq.askName, &sq);
  for (auto& sq : sequences) {
    for (size_t i = 0; i < sq.comb.size(); ++i) {
      auto it    = firstDeclared.find(sq.askName + std::to_string(i + 1));
      sq.comb[i] = it == firstDeclared.end() ? nullptr : it->second;
    }
  }

  for (auto& sq : sequences) {
    if ((!sq.next.empty() && sq.next == sq.askName) || sq.next == sq.name) sq.animCls = Loop;
    if (!sq.data->defWindow.empty()) {
      sq.animCls = Transition;
      sq.next.clear();
    }
    if (sq.name.starts_with("S_")) sq.shortName = sq.name.c_str() + 2;
    if (isRunTransition(sq.name)) sq.next.clear();
  }

  for (auto& sq : sequences) {
    sq.nextPtr = sequence(sq.next);
    sq.owner   = this;
  }
}

const Animation::Sequence* Animation::sequence(std::string_view name) const {
  const Sequence* hot = sqHot.load(std::memory_order_acquire);
  if (hot != nullptr && hot->name == name) return hot;

  auto it =
      std::lower_bound(sequences.begin(), sequences.end(), name,
                       [](const Sequence& s, std::string_view n) { return std::string_view(s.name) < n; });
  if (it == sequences.end() || it->name != name) return nullptr;
  sqHot.store(&*it, std::memory_order_release);
  return &*it;
}

const Animation::Sequence* Animation::sequenceAsc(std::string_view name) const {
  for (const auto& sq : sequences)
    if (sq.askName == name) return &sq;
  return nullptr;
}

std::string_view Animation::defaultMesh() const {
  if (meshDef.name.empty() || meshDef.disable_mesh) return {};
  return meshDef.name;
}

void Animation::debug() const {
  for (const auto& sq : sequences) Vantor::Log::d(sq.name);
}

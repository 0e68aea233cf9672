// Writes the first corpus of the playback fuzz target: the kit's playable scene (segment, style,
// band and sine collection) and variations on it, each file behind its length.
#include <sonvek_kit/playbackkit.h>

#include <cstdio>
#include <string>

using namespace sonvek_kit;

namespace {

Bytes framed(const std::vector<Bytes>& files) {
  Pack p;
  for (const Bytes& f : files) p.u32(uint32_t(f.size())).raw(f);
  return p;
}

Bytes sceneInput(Scene scene) {
  buildScene(scene);
  return framed({scene.segment, scene.style, scene.band, scene.collection});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  Scene plain;
  plain.notes                    = {NoteSpec{0, 1, 300, 0, 69, 100}, NoteSpec{2, 1, 300, 0, 72, 100, 20}};
  Scene curves                   = plain;
  curves.curves                  = {CurveSpec{0, 1, 100, 0, 0, 0, 100, 0, 3, 0, 0, 1},
                                    CurveSpec{1, 1, 50, 0, 0, 0, 127, 64, 4, 4, 7, 0}};
  Scene looping                  = plain;
  looping.repeats                = 3;
  looping.length                 = 768;
  Scene fast                     = plain;
  fast.tempo                     = 900.0;
  const std::vector<Bytes> seeds = {sceneInput(plain), sceneInput(curves), sceneInput(looping),
                                    sceneInput(fast)};
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = dir + "/seed" + std::to_string(i);
    FILE* f          = std::fopen(path.c_str(), "wb");
    if (!f) return 1;
    std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
    std::fclose(f);
  }
  return 0;
}

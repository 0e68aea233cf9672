// Writes the demo installation: a small game folder made by the project's own fixture writers, on
// which the program runs end to end without the original game.
#include "demoinstallation.h"

#include <chrono>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n  writes the demo installation into <folder>\n", argv[0]);
    return 2;
  }
  try {
    const auto start        = std::chrono::steady_clock::now();
    const demo::Files files = demo::installation();
    const std::size_t bytes = demo::writeFiles(argv[1], files);
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("wrote %zu files, %zu bytes, to %s in %.1f ms\n", files.size(), bytes, argv[1], ms);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "brisveldan-demo: %s\n", e.what());
    return 1;
  }
  return 0;
}

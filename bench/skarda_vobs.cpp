// One parse of a light's colour animation text of 64 groups "(r g b)", the form the light-preset
// archive and dynamic world lights store; items/s gives texts per second, ns per text is the time.
#include <skarda/logger.h>
#include <skarda/vobs/light_animation.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {
std::string color_text(int groups) {
  std::string text;
  for (int i = 0; i < groups; ++i) {
    text += '(';
    text += std::to_string(i * 3 % 256);
    text += ' ';
    text += std::to_string(i * 7 % 256);
    text += ' ';
    text += std::to_string(i * 11 % 256);
    text += ") ";
  }
  return text;
}

void ColorTextOf64Groups(benchmark::State& state) {
  skarda::Logger::set(skarda::LogLevel::WARNING, nullptr);
  const std::string text = color_text(64);
  for (auto _ : state) {
    auto colors = skarda::parse_color_animation(text);
    benchmark::DoNotOptimize(colors.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ColorTextOf64Groups);
}  // namespace

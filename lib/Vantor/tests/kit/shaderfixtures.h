#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vantor_kit {

// The GLSL programs of tests/kit/shaders, compiled by glslc at build time.
struct ShaderFixture {
  const char* name;  // the file name, e.g. "basic.vert"
  const uint32_t* words;
  size_t bytes;
};

// Every program, by file name.
const std::vector<ShaderFixture>& shaderFixtures();
// The program of that file name; throws std::out_of_range for an unknown name.
const ShaderFixture& shaderFixture(std::string_view name);
// A copy of its words, for tests that edit a module.
std::vector<uint32_t> shaderWords(std::string_view name);

}  // namespace vantor_kit

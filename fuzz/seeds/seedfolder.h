#pragma once
// The corpus folder a seed writer is given on its command line.

#include <cstdio>
#include <filesystem>
#include <optional>

// The folder, created when missing; nothing (after printing the usage) without exactly one argument.
inline std::optional<std::filesystem::path> seedFolder(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return std::nullopt;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  return dir;
}

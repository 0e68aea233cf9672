// The fixed model of the pose target and the way its input is read, shared with its seed writer.
#pragma once

#include <game_kit/meshes/posefixture.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pose_fuzz {

// Every sequence name the operations pick from; S_HOSTILE plays the input's MAN file.
inline const char* const names[] = {"S_RUN",
                                    "S_WALK",
                                    "T_WALK_2_RUN",
                                    "T_RUN_2_STAND",
                                    "S_IDLE",
                                    "S_FISTATTACK",
                                    "T_RUNTURNL",
                                    "T_RUNTURNR",
                                    "T_POTION_STAND_2_S0",
                                    "S_POTION_S0",
                                    "T_POTION_S0_2_S1",
                                    "T_POTION_S1_2_STAND",
                                    "S_FLY",
                                    "S_HOSTILE",
                                    "S_MISSING",
                                    ""};
// There are sixteen entries, so an operation's byte wraps modulo 16: 29 picks index 13, S_HOSTILE.
// Adding or moving a name changes which sequence existing inputs play.
constexpr std::size_t nameCount  = sizeof(names) / sizeof(names[0]);

// S_MISSING and the empty name have no entry here, so operations also ask for sequences the model
// lacks. S_HOSTILE must keep its name, because the pose target finds the file to replace by it.
inline std::vector<game_kit::AnimSpec> specs() {
  using skarda::MdsEventType;
  game_kit::AnimSpec attack{.name = "S_FISTATTACK", .layer = 1};
  attack.events = {game_kit::eventAt(MdsEventType::COMBO_WINDOW, {2, 4, 6, 8}),
                   game_kit::eventAt(MdsEventType::HIT_END, {3, 7}),
                   game_kit::eventAt(MdsEventType::ITEM_INSERT, {5})};
  attack.sfx    = {{1, "WHOOSH", 500, false}};
  return {
      {.name = "S_RUN", .next = "S_RUN"},
      {.name = "S_WALK", .next = "S_WALK", .blendIn = 0.2f},
      {.name = "T_WALK_2_RUN", .next = "S_RUN"},
      {.name = "T_RUN_2_STAND", .next = "S_IDLE", .reverse = true},
      {.name = "S_IDLE", .next = "S_IDLE", .frames = 1, .flags = skarda::AnimationFlags::IDLE},
      attack,
      {.name = "T_RUNTURNL", .next = "T_RUNTURNL", .layer = 20},
      {.name = "T_RUNTURNR", .next = "T_RUNTURNR", .layer = 20},
      {.name = "T_POTION_STAND_2_S0", .next = "S_POTION_S0", .layer = 2},
      {.name = "S_POTION_S0", .next = "S_POTION_S0", .layer = 2},
      {.name = "T_POTION_S0_2_S1", .next = "S_POTION_S0", .layer = 2},
      {.name = "T_POTION_S1_2_STAND", .layer = 2},
      {.name = "S_FLY", .next = "S_FLY", .layer = 3, .flags = skarda::AnimationFlags::FLY},
      {.name = "S_HOSTILE", .next = "S_HOSTILE", .layer = 4},
  };
}

// Four nodes, the head's child listed before it: the bones go the recursive way.
inline skarda::ModelHierarchy hierarchy() {
  // Node 1 has node 3 as its parent; sorting parents first would lose that case.
  return game_kit::hierarchy({-1, 3, 0, 0}, 3);
}

struct Input {
  const std::uint8_t* data;
  std::size_t size;

  // All or nothing: on false neither the output nor the position has changed, which lets callers
  // preset a default.
  bool take(void* out, std::size_t n) {
    if (size < n) return false;
    // An empty block passes an empty vector's data(), which may be null, and memcpy must not get
    // null even for zero bytes.
    if (n == 0) return true;
    std::memcpy(out, data, n);
    data += n;
    size -= n;
    return true;
  }
  std::uint8_t u8() {
    std::uint8_t v = 0;
    take(&v, 1);
    return v;
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    // Asks for no more than is left, so a short tail still counts: the bytes 34 12 alone give
    // 0x1234 on a little-endian machine.
    take(&v, std::min<std::size_t>(4, size));
    return v;
  }
  std::vector<std::byte> block() {
    std::uint32_t n = 0;
    // With under four bytes left nothing is consumed, and later reads still see them.
    if (!take(&n, 4)) return {};
    // Clamped before allocating: a prefix of 100 with 10 bytes left gives a 10-byte block.
    n = std::uint32_t(std::min<std::size_t>(n, size));
    std::vector<std::byte> out(n);
    take(out.data(), n);
    return out;
  }
};

}  // namespace pose_fuzz

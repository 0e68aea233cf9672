#pragma once

#include "graphics/instancestorage.h"

#include <cstdint>
#include <mutex>
#include <vector>

// The heap's private state, for the tests of the heap and of the stores over it.
struct InstanceStorageAccess {
  static const std::vector<InstanceStorage::Range>& freeList(const InstanceStorage& s) { return s.rgn; }
  static const std::vector<uint32_t>& mask(const InstanceStorage& s) { return s.durty; }
  static const std::vector<uint8_t>& cpu(const InstanceStorage& s) { return s.dataCpu; }
  static size_t buildPatch(InstanceStorage& s) { return s.buildPatch(); }
  static const std::vector<uint8_t>& patch(const InstanceStorage& s) { return s.patchCpu; }
  static int32_t uploadState(InstanceStorage& s) {
    std::lock_guard<std::mutex> guard(s.sync);
    return s.uploadFId;
  }
};

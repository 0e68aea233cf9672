#pragma once
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>

#include <string>
#include <vector>

// Records one command buffer through `fn` on the fake backend and returns the commands it logged;
// resources made or freed on the way are left out (the log keeps them).
template <class Fn>
std::vector<std::string> recordedCommands(Vantor::Device& device, vantor_kit::FakeBackend& api, Fn&& fn) {
  Vantor::CommandBuffer cmd = device.commandBuffer();
  api.log.clear();
  {
    auto enc = cmd.startEncoding(device);
    fn(enc);
  }
  std::vector<std::string> out;
  for (const std::string& l : api.log.lines)
    if (l != "begin" && l != "end" && l.rfind("create", 0) != 0 && l.rfind("~", 0) != 0) out.push_back(l);
  return out;
}

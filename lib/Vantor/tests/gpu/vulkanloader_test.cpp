// Proves the Vulkan stack the GPU tests stand on: the loader finds a driver, and when the test
// runner asked for Mesa's software driver, that is the one listed.
#include <vulkan/vulkan.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool softwareDriverRequested() {
  for (const char* var : {"VK_DRIVER_FILES", "VK_ICD_FILENAMES"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && std::string(v).find("lvp_icd") != std::string::npos) return true;
  }
  return false;
}

TEST(VulkanLoader, ListsAPhysicalDevice) {
  VkApplicationInfo app{};
  app.sType            = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName = "VantorTests";
  app.apiVersion       = VK_API_VERSION_1_1;
  VkInstanceCreateInfo info{};
  info.sType            = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &app;

  VkInstance instance = VK_NULL_HANDLE;
  ASSERT_EQ(vkCreateInstance(&info, nullptr, &instance), VK_SUCCESS);

  uint32_t count = 0;
  ASSERT_EQ(vkEnumeratePhysicalDevices(instance, &count, nullptr), VK_SUCCESS);
  std::vector<VkPhysicalDevice> devices(count);
  ASSERT_EQ(vkEnumeratePhysicalDevices(instance, &count, devices.data()), VK_SUCCESS);
  EXPECT_GE(count, 1u);

  bool llvmpipe = false;
  for (auto dev : devices) {
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(dev, &props);
    if (std::string(props.deviceName).find("llvmpipe") != std::string::npos) llvmpipe = true;
  }
  if (softwareDriverRequested()) {
    EXPECT_TRUE(llvmpipe) << "lavapipe was asked for but not listed";
  }
  vkDestroyInstance(instance, nullptr);
}

}  // namespace

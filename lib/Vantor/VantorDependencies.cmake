# Third-party libraries libVantor calls, from Debian's packages (tools/packages.txt).
find_package(Vulkan REQUIRED)
target_link_libraries(Vantor_objects PUBLIC Vulkan::Vulkan)

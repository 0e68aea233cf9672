# Third-party libraries libVantor calls, from Debian's packages (tools/packages.txt).
find_package(Vulkan REQUIRED)
target_link_libraries(Vantor_objects PUBLIC Vulkan::Vulkan)

# Image codecs and DXT decompression. stb_image/stb_image_write are header-only and compiled
# privately inside the general image codec; libstb.so is never linked.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(SQUISH_LIBRARY squish REQUIRED)
find_path(STB_INCLUDE_DIR stb/stb_image.h REQUIRED)
target_include_directories(Vantor_objects PRIVATE ${SQUISH_INCLUDE_DIR} ${STB_INCLUDE_DIR})
target_link_libraries(Vantor_objects PUBLIC PNG::PNG ZLIB::ZLIB ${SQUISH_LIBRARY})

# Third-party libraries libVantor calls, from Debian's packages (tools/packages.txt).
find_package(Vulkan REQUIRED)
target_link_libraries(Vantor_objects PUBLIC Vulkan::Vulkan)

# Sound output and the Ogg Vorbis decoder.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
target_link_libraries(Vantor_objects PUBLIC PkgConfig::OPENAL PkgConfig::VORBISFILE)

# The sound fixtures encode their Ogg clips; only the kit needs the encoder. The kit is declared
# after this file is read, hence the deferred call.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
function(vantor_link_kit_dependencies)
  if(TARGET vantor_kit)
    get_target_property(kind vantor_kit TYPE)
    if(kind STREQUAL "INTERFACE_LIBRARY")
      target_link_libraries(vantor_kit INTERFACE PkgConfig::VORBISENC)
    else()
      target_link_libraries(vantor_kit PUBLIC PkgConfig::VORBISENC)
    endif()
  endif()
endfunction()
cmake_language(DEFER CALL vantor_link_kit_dependencies)

# Image codecs and DXT decompression. stb_image/stb_image_write are header-only and compiled
# privately inside the general image codec; libstb.so is never linked.
find_package(PNG REQUIRED)
find_package(ZLIB REQUIRED)
find_path(SQUISH_INCLUDE_DIR squish.h REQUIRED)
find_library(SQUISH_LIBRARY squish REQUIRED)
find_path(STB_INCLUDE_DIR stb/stb_image.h REQUIRED)
target_include_directories(Vantor_objects PRIVATE ${SQUISH_INCLUDE_DIR} ${STB_INCLUDE_DIR})
target_link_libraries(Vantor_objects PUBLIC PNG::PNG ZLIB::ZLIB ${SQUISH_LIBRARY})

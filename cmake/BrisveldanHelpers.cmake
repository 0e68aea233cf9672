# Shared helpers of the build. Every folder adds its files by globbing, so a new source, test,
# benchmark or fuzz target needs no edit of a CMakeLists.txt.

function(brisveldan_include_link name target)
  set(link ${BRISVELDAN_INCLUDE_ROOT}/${name})
  if(NOT EXISTS ${link})
    file(CREATE_LINK ${target} ${link} SYMBOLIC)
  endif()
endfunction()

# brisveldan_glob(<var> <dir> [EXCLUDE <subdir>...]): C and C++ sources below <dir>.
function(brisveldan_glob var dir)
  cmake_parse_arguments(G "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  foreach(ex IN LISTS G_EXCLUDE)
    list(FILTER found EXCLUDE REGEX "^${dir}/${ex}/")
  endforeach()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# brisveldan_test(<name> <dir> LIBS <lib>...): one GoogleTest program over every source below <dir>,
# its kit/ folder included, registered with CTest test by test.
function(brisveldan_test name dir)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  brisveldan_glob(srcs ${dir} EXCLUDE kit)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${dir})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE BRISVELDAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# brisveldan_kit(<name> <dir> LIBS <lib>...): the fixture writers of a library, a static library
# that tests, fuzz seed writers and benchmarks share. Plain C++, no test framework. Its headers are
# reached as <NAME/...> (e.g. <skarda_kit/vdfbuilder.h>).
function(brisveldan_kit name dir)
  cmake_parse_arguments(K "" "" "LIBS" ${ARGN})
  brisveldan_include_link(${name} ${dir})
  brisveldan_glob(srcs ${dir})
  if(srcs)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} INTERFACE)
  endif()
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${K_LIBS})
  else()
    target_link_libraries(${name} PUBLIC ${K_LIBS})
  endif()
endfunction()

# brisveldan_alloc_test(<name> <dir> LIBS <lib>...): a test program whose heap allocations are counted
# (<countingnew.h>: allocationCount()). It replaces operator new and wraps the C allocator, so it runs
# apart from the other tests.
function(brisveldan_alloc_test name dir)
  brisveldan_test(${name} ${dir} ${ARGN})
  if(NOT TARGET ${name})
    return()
  endif()
  set(counter_dir ${CMAKE_SOURCE_DIR}/lib/Vantor/alloctests)
  if(NOT dir STREQUAL counter_dir)
    target_sources(${name} PRIVATE ${counter_dir}/countingnew.cpp)
  endif()
  target_include_directories(${name} PRIVATE ${counter_dir})
  target_link_options(${name} PRIVATE -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc)
endfunction()

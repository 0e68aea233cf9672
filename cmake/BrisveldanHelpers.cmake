# Shared helpers of the build. Every folder adds its files by globbing, so a new source, test,
# benchmark or fuzz target needs no edit of a CMakeLists.txt.

function(brisveldan_include_link name target)
  set(link ${BRISVELDAN_INCLUDE_ROOT}/${name})
  if(NOT EXISTS ${link})
    file(CREATE_LINK ${target} ${link} SYMBOLIC)
  endif()
endfunction()

# brisveldan_fuzz_coverage(<target>...): in a configuration with fuzz targets, the code under test
# records coverage for libFuzzer. Only the libraries (and the targets themselves) carry it: the
# fixture writers and the test programs would pay its cost for nothing, and the test programs run
# it without the fuzzer, whose callbacks the sanitizer runtime stubs out.
function(brisveldan_fuzz_coverage)
  if(BRISVELDAN_FUZZ)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
  endif()
endfunction()

# Platform sources are named for their platform: <name>_posix.cpp builds on Linux only,
# <name>_win32.cpp on Windows only. On Windows the X11 window backend (x11*.cpp, *_xlib.cpp) is left
# out as well; its Win32 counterpart takes its place.
if(WIN32)
  set(BRISVELDAN_OTHER_PLATFORM_REGEX "(_posix\\.(cpp|c)|/x11[^/]*\\.(cpp|c)|_xlib\\.(cpp|c))$")
else()
  set(BRISVELDAN_OTHER_PLATFORM_REGEX "_win32\\.(cpp|c)$")
endif()

# brisveldan_platform_sources(<var>): drops the sources of the other platform from the list <var>.
function(brisveldan_platform_sources var)
  set(found ${${var}})
  list(FILTER found EXCLUDE REGEX "${BRISVELDAN_OTHER_PLATFORM_REGEX}")
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# brisveldan_glob(<var> <dir> [EXCLUDE <subdir>...]): C and C++ sources below <dir> that build on
# this platform.
function(brisveldan_glob var dir)
  cmake_parse_arguments(G "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  foreach(ex IN LISTS G_EXCLUDE)
    list(FILTER found EXCLUDE REGEX "^${dir}/${ex}/")
  endforeach()
  brisveldan_platform_sources(found)
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# Tests of one program per CTest entry (shard). A sanitized test program takes a second or two to
# start, so a process per test would spend most of the run starting up. The program lists its tests
# once it is linked; when CTest starts, the list is cut into shards of at most this many tests, each
# run in one process by tools/gtest-shard, so the shard count follows the tests as they are added.
set(BRISVELDAN_TEST_SHARD_SIZE 40 CACHE STRING "Most tests of one program that run in one process")

# The CTest entries <entry>/shardN over the tests of program <program> (all of them, or those
# that MATCH a GoogleTest-style pattern: * and ?, alternatives split by ':', less those that match
# SKIP), run by tools/gtest-shard (which reruns failing tests when asked and names them at the end),
# with ENV added. SIZE overrides the shard size; COST puts the entries ahead of the others that
# CTest has no timings of (CTest runs the costliest first).
function(brisveldan_gtest_regex var pattern)
  # Names hold letters, digits, "_", "/" and "."; the dot is escaped as the generated file reads it.
  string(REPLACE "." "\\\\." regex "${pattern}")
  string(REPLACE "*" ".*" regex "${regex}")
  string(REPLACE "?" "." regex "${regex}")
  string(REPLACE ":" "|" regex "${regex}")
  set(${var} "^(${regex})$" PARENT_SCOPE)
endfunction()

function(brisveldan_shard_entries program entry)
  cmake_parse_arguments(S "" "MATCH;SKIP;SIZE;COST" "ENV" ${ARGN})
  get_target_property(dir ${program} BINARY_DIR)
  set(cost 0)
  if(S_COST)
    set(cost ${S_COST})
  endif()
  set(list ${dir}/${program}.tests)
  set(tool ${CMAKE_SOURCE_DIR}/tools/gtest-shard)
  set(size ${BRISVELDAN_TEST_SHARD_SIZE})
  if(S_SIZE)
    set(size ${S_SIZE})
  endif()
  set(match "")
  set(regex ".")
  set(skipRegex "^$")
  if(S_MATCH)
    set(match "--match;${S_MATCH}")
    brisveldan_gtest_regex(regex "${S_MATCH}")
  endif()
  if(S_SKIP)
    list(APPEND match "--skip;${S_SKIP}")
    brisveldan_gtest_regex(skipRegex "${S_SKIP}")
  endif()
  set(script [==[
set(tests "")
if(EXISTS "@list@")
  file(STRINGS "@list@" tests)
  list(FILTER tests INCLUDE REGEX "@regex@")
  list(FILTER tests EXCLUDE REGEX "@skipRegex@")
endif()
list(LENGTH tests n)
math(EXPR count "(${n} + @size@ - 1) / @size@")
if(count LESS 1)
  set(count 1)
endif()
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  math(EXPR shard "${i} + 1")
  add_test("@entry@/shard${shard}" "@tool@" run --as "@entry@" @match@ "@list@" ${i} ${count}
           "$<TARGET_FILE:@program@>")
  # Each of the shard's runs has its own limit in tools/gtest-shard.
  set_tests_properties("@entry@/shard${shard}" PROPERTIES
    WORKING_DIRECTORY "@dir@" LABELS "@program@;shard" TIMEOUT 3600 ENVIRONMENT "@S_ENV@" COST @cost@)
endforeach()
]==])
  string(CONFIGURE "${script}" script @ONLY)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${entry}_shards.cmake)
  file(GENERATE OUTPUT ${include} CONTENT "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# The program's own shards, <name>/shardN, from the list it writes of its tests once it is linked.
function(brisveldan_shard_tests name)
  cmake_parse_arguments(P "" "SKIP" "" ${ARGN})
  # A cross-built program cannot list its tests on the build machine: it runs under Wine, by hand.
  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_SOURCE_DIR}/tools/gtest-shard list $<TARGET_FILE:${name}> ${CMAKE_CURRENT_BINARY_DIR}/${name}.tests
    BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/${name}.tests COMMENT "Listing the tests of ${name}" VERBATIM)
  brisveldan_shard_entries(${name} ${name} SKIP "${P_SKIP}")
endfunction()

# brisveldan_test_variant(<program> <variant> MATCH <pattern> ENV <VAR=value>...): the tests of test
# program <program> that match <pattern> (GoogleTest style, e.g. Gpu*) run once more, in shards of
# their own with the environment added: CTest entries <program>.<variant>/shardN.
function(brisveldan_test_variant program variant)
  brisveldan_shard_entries(${program} ${program}.${variant} ${ARGN})
endfunction()

# brisveldan_test(<name> <dir> LIBS <lib>... [TOGETHER <pattern>] [LONG <pattern>] [ORACLES <source>...]): one
# GoogleTest program over every source below <dir>, its kit/ folder included, registered with CTest
# in shards (brisveldan_shard_tests). The tests that match TOGETHER (GoogleTest style) run apart from
# those shards, all in one process of their own (the entry <name>.together/shard1): tests that share
# an expensive set-up, such as every fixed GPU pipeline compiled once, pay for it once. Those that
# match LONG run one to an entry (<name>.long/shardN) with a longer limit for each run. ORACLES names
# the sources (relative to <dir>) whose tests compare against a black-box program or library of the
# Linux host (FluidSynth, ffmpeg, unzip): the Windows build has none, and leaves them out.
function(brisveldan_test name dir)
  cmake_parse_arguments(T "" "TOGETHER;LONG" "LIBS;ORACLES" ${ARGN})
  brisveldan_glob(srcs ${dir} EXCLUDE kit)
  if(WIN32 AND T_ORACLES)
    list(TRANSFORM T_ORACLES PREPEND ${dir}/)
    list(REMOVE_ITEM srcs ${T_ORACLES})
    list(TRANSFORM T_ORACLES REPLACE "^${CMAKE_SOURCE_DIR}/" "")
    string(REPLACE ";" ", " left_out "${T_ORACLES}")
    message(STATUS "${name}: left out on Windows, for want of the Linux oracles: ${left_out}")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  if(BRISVELDAN_SANITIZE)
    # A test program's own sources (its cases and their tables) are compiled unoptimised: they are
    # over half of the sanitized build's compile time and little of its run time, which the libraries
    # and kits under test take, and they keep their -O1 there.
    target_compile_options(${name} PRIVATE -O0)
  endif()
  target_include_directories(${name} PRIVATE ${dir})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Only the Windows build compiles the tests with GCC. GoogleTest's assertions under an unbraced
    # if trip its -Wdangling-else (the macros close the else themselves). Its -Wuse-after-free
    # cannot tell which branch of a reference count ran, and flags the engine's shared signal
    # storage (Vantor/system/signalstorage.h) wherever a test inlines a copy of it. And it takes a
    # designated initializer that leaves members to their defaults for one that forgot them.
    target_compile_options(${name} PRIVATE -Wno-dangling-else -Wno-use-after-free -Wno-missing-field-initializers)
    brisveldan_gcc_string_copies(${name})
  endif()
  set(apart "${T_TOGETHER}")
  if(T_LONG)
    set(apart "${T_TOGETHER}:${T_LONG}")
    string(REGEX REPLACE "^:" "" apart "${apart}")
  endif()
  brisveldan_shard_tests(${name} SKIP "${apart}")
  if(T_LONG AND NOT CMAKE_CROSSCOMPILING)
    # A run of the whole program that plays for minutes, slower still on a loaded machine: each in
    # an entry of its own, started first, with a limit to match.
    brisveldan_shard_entries(${name} ${name}.long MATCH "${T_LONG}" SIZE 1 COST 2000
                             ENV "BRISVELDAN_TEST_TIMEOUT=1800")
  endif()
  if(T_TOGETHER AND NOT CMAKE_CROSSCOMPILING)
    # One process for all of them is the longest entry of its program: CTest starts it first (a
    # fresh build has no timings of its own yet), or it would end the run alone on one core.
    brisveldan_shard_entries(${name} ${name}.together MATCH "${T_TOGETHER}" SIZE 100000 COST 1000)
  endif()
endfunction()

# brisveldan_gcc_string_copies(<target>): GCC 12 takes a moved std::string (in operator+, or into a
# pair) for an out-of-bounds copy (its bug 105329), and the copy of a short literal into a string for
# an over-read of it, wherever its inlining reaches the standard library's copy; the test and
# benchmark programs, whose tables of strings are full of both, leave those warnings off.
function(brisveldan_gcc_string_copies target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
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

# brisveldan_allocation_counter(<target> [WITHOUT_SOURCES]): <target> counts its heap allocations
# (<countingnew.h>: allocationCount()). The counter replaces operator new and wraps the C allocator;
# its sources are countingnew.cpp with its platform's aligned heap and thread storage
# (alignedheap_*, allocationtally_*), which WITHOUT_SOURCES leaves to a target that globs them itself.
set(BRISVELDAN_COUNTER_DIR ${CMAKE_SOURCE_DIR}/lib/Vantor/alloctests)
function(brisveldan_allocation_counter target)
  cmake_parse_arguments(C "WITHOUT_SOURCES" "" "" ${ARGN})
  if(NOT C_WITHOUT_SOURCES)
    file(GLOB counter_srcs CONFIGURE_DEPENDS ${BRISVELDAN_COUNTER_DIR}/countingnew.cpp
         ${BRISVELDAN_COUNTER_DIR}/alignedheap_*.cpp ${BRISVELDAN_COUNTER_DIR}/allocationtally_*.cpp)
    brisveldan_platform_sources(counter_srcs)
    target_sources(${target} PRIVATE ${counter_srcs})
  endif()
  target_include_directories(${target} PRIVATE ${BRISVELDAN_COUNTER_DIR})
  target_link_options(${target} PRIVATE -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc)
endfunction()

# brisveldan_alloc_test(<name> <dir> LIBS <lib>...): a test program whose heap allocations are counted
# (brisveldan_allocation_counter), so it runs apart from the other tests.
function(brisveldan_alloc_test name dir)
  brisveldan_test(${name} ${dir} ${ARGN})
  if(NOT TARGET ${name})
    return()
  endif()
  if(dir STREQUAL BRISVELDAN_COUNTER_DIR)
    brisveldan_allocation_counter(${name} WITHOUT_SOURCES)
  else()
    brisveldan_allocation_counter(${name})
  endif()
endfunction()

# brisveldan_spirv(<target> HEADER <name.h> [NAMESPACE <ns>] SOURCES <glsl>...): compiles each GLSL
# program with glslc at build time and embeds its words into <target>. A program foo.vert becomes
# `const uint32_t foo_vert_sprv[]` with its byte size in `foo_vert_sprv_size`, declared in the
# generated header <name.h> (reached from <target>'s sources by that name). A first source line
# "// glslc: <flags>" adds compiler flags for that program (e.g. -g, --target-env=vulkan1.3).
find_program(GLSLC_PROGRAM glslc)
# Every program compiles through the build's cache of glslc's outputs (tools/glslc-launcher).
set(BRISVELDAN_GLSLC ${CMAKE_SOURCE_DIR}/tools/glslc-launcher ${CMAKE_SOURCE_DIR} ${GLSLC_PROGRAM})
function(brisveldan_spirv target)
  cmake_parse_arguments(S "" "HEADER;NAMESPACE" "SOURCES" ${ARGN})
  if(NOT GLSLC_PROGRAM)
    message(FATAL_ERROR "glslc not found: install the package glslc")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/spirv/${target})
  file(MAKE_DIRECTORY ${dir})
  set(decls "")
  set(defs "")
  set(incs "")
  foreach(src IN LISTS S_SOURCES)
    get_filename_component(abs ${src} ABSOLUTE)
    get_filename_component(file ${abs} NAME)
    string(MAKE_C_IDENTIFIER "${file}_sprv" sym)
    file(STRINGS ${abs} first LIMIT_COUNT 1)
    set(flags "")
    if(first MATCHES "^// glslc: (.*)$")
      separate_arguments(flags UNIX_COMMAND "${CMAKE_MATCH_1}")
    endif()
    set(inc ${dir}/${file}.inc)
    add_custom_command(OUTPUT ${inc}
      COMMAND ${BRISVELDAN_GLSLC} ${flags} -mfmt=c -o ${inc} ${abs}
      DEPENDS ${abs} COMMENT "glslc ${file}" VERBATIM)
    list(APPEND incs ${inc})
    string(APPEND decls "extern const uint32_t ${sym}[];\nextern const size_t ${sym}_size;\n")
    string(APPEND defs "const uint32_t ${sym}[] =\n#include \"${file}.inc\"\n;\nconst size_t ${sym}_size = sizeof(${sym});\n")
  endforeach()
  set(open "")
  set(close "")
  if(S_NAMESPACE)
    set(open "namespace ${S_NAMESPACE} {\n")
    set(close "}\n")
  endif()
  file(CONFIGURE OUTPUT ${dir}/${S_HEADER} CONTENT
    "// Generated by brisveldan_spirv: SPIR-V programs compiled from GLSL at build time.\n#pragma once\n#include <cstddef>\n#include <cstdint>\n${open}${decls}${close}")
  # Named after the header, so several calls on one target each keep their own definitions.
  string(MAKE_C_IDENTIFIER "${S_HEADER}" cpp_name)
  set(cpp ${dir}/${cpp_name}.cpp)
  file(CONFIGURE OUTPUT ${cpp} CONTENT
    "// Generated by brisveldan_spirv.\n#include \"${S_HEADER}\"\n${open}${defs}${close}")
  set_source_files_properties(${cpp} PROPERTIES OBJECT_DEPENDS "${incs}")
  # Listing the programs as sources ties their glslc steps to the target.
  target_sources(${target} PRIVATE ${cpp} ${incs})
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

# brisveldan_spirv_programs(<target> LIST <file> HEADER <name.h> [CLASS <name>] [INCLUDES <dir>...]):
# the GPU programs of
# a program list, compiled at build time, checked by spirv-val and embedded into <target> with a
# registry generated from the same list. A line of <file> reads "<name> <stage> <source> [DEFINE...]"
# (sources relative to the list's folder, "#" starts a comment); it makes the module
# "<name>.<stage>.sprv", found at run time by `CLASS::get(file name)` or through the record
# `CLASS::<file name with "." as "_">` (data, len). One source may appear on several lines with other
# names, stages or defines. Mesh programs, and lines holding "@spv1.4", target SPIR-V 1.4 (the mesh
# extension exists from there on); the others SPIR-V 1.0. INCLUDES adds folders that "#include" searches
# after the list's own.
find_program(SPIRV_VAL_PROGRAM spirv-val)
function(brisveldan_spirv_programs target)
  cmake_parse_arguments(S "" "LIST;HEADER;CLASS" "INCLUDES" ${ARGN})
  if(NOT GLSLC_PROGRAM)
    message(FATAL_ERROR "glslc not found: install the package glslc")
  endif()
  if(NOT SPIRV_VAL_PROGRAM)
    message(FATAL_ERROR "spirv-val not found: install the package spirv-tools")
  endif()
  if(NOT S_CLASS)
    set(S_CLASS MorrakShader)
  endif()
  get_filename_component(list_file ${S_LIST} ABSOLUTE)
  get_filename_component(src_dir ${list_file} DIRECTORY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/spirv/${target}_programs)
  file(MAKE_DIRECTORY ${dir})
  file(STRINGS ${list_file} lines)
  set(decls "")
  set(words "")
  set(records "")
  set(table "")
  set(incs "")
  set(seen "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    separate_arguments(fields UNIX_COMMAND "${line}")
    list(LENGTH fields n)
    if(n LESS 3)
      message(FATAL_ERROR "${list_file}: \"${line}\" needs a name, a stage and a source")
    endif()
    list(POP_FRONT fields name stage source)
    if(NOT stage MATCHES "^(vert|tesc|tese|frag|comp|mesh)$")
      message(FATAL_ERROR "${list_file}: unknown stage \"${stage}\" of ${name}")
    endif()
    set(file "${name}.${stage}.sprv")
    if(file IN_LIST seen)
      message(FATAL_ERROR "${list_file}: the program ${file} is listed twice")
    endif()
    list(APPEND seen ${file})
    set(spv spv1.0)
    if(stage STREQUAL "mesh")
      set(spv spv1.4)
    endif()
    set(defines "")
    foreach(f IN LISTS fields)
      if(f STREQUAL "@spv1.4")
        set(spv spv1.4)
      else()
        list(APPEND defines "-D${f}")
      endif()
    endforeach()
    string(MAKE_C_IDENTIFIER "${file}" sym)
    set(abs ${src_dir}/${source})
    if(NOT EXISTS ${abs})
      message(FATAL_ERROR "${list_file}: the source ${source} of ${file} does not exist")
    endif()
    set(bin ${dir}/${file})
    set(inc ${dir}/${file}.inc)
    # The binary is what spirv-val checks; the C form the compiler embeds is written from it. The
    # include files a program reads are tracked by the depfile.
    # The depfile names the C form (-MT), the step's first output: Ninja takes a depfile that names
    # another file as out of date, and would run every program again on each build.
    set(flags -fshader-stage=${stage} --target-env=vulkan1.0 --target-spv=${spv} ${defines} -I${src_dir})
    foreach(inc_dir IN LISTS S_INCLUDES)
      list(APPEND flags -I${inc_dir})
    endforeach()
    add_custom_command(OUTPUT ${inc}
      COMMAND ${BRISVELDAN_GLSLC} ${flags} -MD -MF ${bin}.d -MT ${inc} -o ${bin} ${abs}
      COMMAND ${SPIRV_VAL_PROGRAM} --target-env ${spv} ${bin}
      COMMAND ${CMAKE_SOURCE_DIR}/tools/spirv-c-form ${bin} ${inc}
      DEPENDS ${abs} ${list_file} ${CMAKE_SOURCE_DIR}/tools/spirv-c-form DEPFILE ${bin}.d BYPRODUCTS ${bin}
      COMMENT "glslc ${file}" VERBATIM)
    list(APPEND incs ${inc})
    string(APPEND decls "  static const ${S_CLASS} ${sym};\n")
    string(APPEND words "const uint32_t ${sym}_words[] =\n#include \"${file}.inc\"\n;\n")
    string(APPEND records "const ${S_CLASS} ${S_CLASS}::${sym} = {reinterpret_cast<const char*>(${sym}_words), sizeof(${sym}_words)};\n")
    string(APPEND table "    {\"${file}\", &${S_CLASS}::${sym}},\n")
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/${S_HEADER} CONTENT
"// Generated by brisveldan_spirv_programs from ${list_file}.
#pragma once
#include <cstddef>
#include <string_view>

// One embedded GPU program: the bytes of its SPIR-V module, alive as long as the program.
struct ${S_CLASS} {
  const char* data;
  size_t len;

  // The program of that file name (whole, case-sensitive); throws std::runtime_error
  // \"shader not found: \" + name for any other.
  static ${S_CLASS} get(std::string_view name);

${decls}};
")
  string(MAKE_C_IDENTIFIER "${S_HEADER}" cpp_name)
  set(cpp ${dir}/${cpp_name}.cpp)
  file(CONFIGURE OUTPUT ${cpp} CONTENT
"// Generated by brisveldan_spirv_programs from ${list_file}.
#include \"${S_HEADER}\"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {
${words}}  // namespace

${records}
namespace {
struct Named {
  std::string_view name;
  const ${S_CLASS}* record;
};
const Named programs[] = {
${table}};
}  // namespace

${S_CLASS} ${S_CLASS}::get(std::string_view name) {
  for (const Named& p : programs)
    if (p.name == name) return *p.record;
  throw std::runtime_error(\"shader not found: \" + std::string(name));
}
")
  set_source_files_properties(${cpp} PROPERTIES OBJECT_DEPENDS "${incs}")
  target_sources(${target} PRIVATE ${cpp} ${incs})
  target_include_directories(${target} PUBLIC ${dir})
endfunction()

# brisveldan_precompile(<target> [<header>...]): the standard headers and the given heavy headers of
# <target> are parsed once for the target instead of once per source, which takes a third to a half
# off the compile of the large targets. Each header is named as its include path finds it (<...>), so
# the header CMake generates reads the same in every checkout; tools/compile-launcher makes the
# precompiled header in the checkout itself and gives ccache a checksum of its text in its place, so
# a fresh clone still finds every source that uses it in the cache. A source compiled with options of
# its own takes SKIP_PRECOMPILE_HEADERS (the options must match the header's).
option(BRISVELDAN_PCH "Precompile the standard and the heaviest headers of the large targets" ON)
set(BRISVELDAN_PCH_STANDARD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span> <sstream> <string>
    <string_view> <system_error> <thread> <unordered_map> <unordered_set> <variant> <vector>)
function(brisveldan_precompile target)
  if(NOT BRISVELDAN_PCH OR NOT TARGET ${target})
    return()
  endif()
  # C++ sources only: a target may hold generated C or assembly sources.
  set(headers "")
  foreach(header IN LISTS BRISVELDAN_PCH_STANDARD ARGN)
    string(REPLACE ">" "$<ANGLE-R>" header "${header}")
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
  brisveldan_pch_options(${target})
endfunction()

# brisveldan_precompile_reuse(<target> <from>): <target> compiles with the precompiled header of <from>
# (brisveldan_precompile), for many small programs of one kind that would each parse the same headers.
function(brisveldan_precompile_reuse target from)
  if(NOT BRISVELDAN_PCH OR NOT TARGET ${target} OR NOT TARGET ${from})
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${from})
  brisveldan_pch_options(${target})
endfunction()

# ccache takes a clang precompiled header only without a time stamp in it.
function(brisveldan_pch_options target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# Helpers for the test and fuzz targets of tests/: adding a test executable or
# a fuzz target is one call in its folder's CMakeLists.txt. Every test
# executable links durno_test_main (tests/support).

# durno_add_test(<name> SOURCES <file>... LIBS <library>...)
# A GoogleTest executable; ctest lists its cases when it runs (not while
# building) and runs each case as a process of its own.
function(durno_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} durno_test_main GTest::gtest GTest::gmock)
  target_precompile_headers(${name} REUSE_FROM durno_test_main)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  # Each case is a process of its own, so start-up counts: linked at a fixed
  # address, the loader has no half a million relocations to apply first.
  target_link_options(${name} PRIVATE -no-pie)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "DURNO_BUILD_DIR=${CMAKE_BINARY_DIR};DURNO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# durno_add_fuzz_seeds(<name> SOURCES <file>... LIBS <library>...)
# With DURNO_FUZZ: a program that writes seed inputs below the folder it is
# given (scripts/fuzz.sh runs it before the fuzz targets it seeds).
function(durno_add_fuzz_seeds name)
  cmake_parse_arguments(S "" "" "SOURCES;LIBS" ${ARGN})
  if(DURNO_FUZZ)
    add_executable(${name} ${S_SOURCES})
    target_link_libraries(${name} PRIVATE ${S_LIBS})
  endif()
endfunction()

# durno_add_fuzz_target(<name> SOURCES <file>... LIBS <library>...
#                       SEEDS <seed writer>[/<subfolder>] [SECONDS <n>]
#                       [DEFINITIONS <macro=value>...] [OPTIONS <libFuzzer option>...])
# With DURNO_FUZZ: a libFuzzer binary, listed in fuzz-targets.txt of the build
# folder, from which scripts/fuzz.sh runs it: from the seeds the writer puts in
# <subfolder>, for <n> seconds (default 6) in the short runs of scripts/test.sh.
function(durno_add_fuzz_target name)
  cmake_parse_arguments(F "" "SEEDS;SECONDS" "SOURCES;LIBS;DEFINITIONS;OPTIONS" ${ARGN})
  if(NOT DURNO_FUZZ)
    return()
  endif()
  if(NOT F_SEEDS)
    message(FATAL_ERROR "durno_add_fuzz_target(${name}): SEEDS <seed writer>[/<subfolder>] is missing")
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 6)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_definitions(${name} PRIVATE ${F_DEFINITIONS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  string(REPLACE "/" ";" seeds "${F_SEEDS}")
  list(GET seeds 0 writer)
  list(LENGTH seeds parts)
  set(subfolder .)
  if(parts GREATER 1)
    list(GET seeds 1 subfolder)
  endif()
  string(REPLACE ";" " " options "${F_OPTIONS}")
  set_property(GLOBAL APPEND PROPERTY DURNO_FUZZ_MANIFEST
    "${name}\t$<TARGET_FILE:${name}>\t${writer}\t$<TARGET_FILE:${writer}>\t${subfolder}\t${F_SECONDS}\t${options}\n")
endfunction()

# Writes fuzz-targets.txt into the build folder: one line per fuzz target,
# tab-separated: name, binary, seed writer, its binary, seed subfolder, seconds
# of a short run, extra libFuzzer options.
function(durno_write_fuzz_manifest)
  get_property(lines GLOBAL PROPERTY DURNO_FUZZ_MANIFEST)
  string(REPLACE ";" "" lines "${lines}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets.txt CONTENT "${lines}")
endfunction()

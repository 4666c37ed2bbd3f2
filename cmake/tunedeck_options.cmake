# Applies the project's warning and sanitizer flags to one target.
function(tunedeck_set_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast)
  if(TUNEDECK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # Under AddressSanitizer GCC 12 reports members of std::regex's and
    # std::function's own code as maybe uninitialized, a false report: it stays a warning there.
    if(TUNEDECK_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# A fuzzing build instruments every library for coverage, so the fuzzers see
# into the code they call; the targets themselves add the fuzzer's main. An
# undefined-behaviour report ends the run, as a crash does, so the fuzzer
# keeps the input instead of printing the report and going on.
if(TUNEDECK_FUZZ)
  # `cmake --build --target fuzzers` builds the fuzz targets and what they link, nothing else.
  add_custom_target(fuzzers)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/cmake/fuzz_coverage_ignore.txt)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TUNEDECK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer cannot share a build with AddressSanitizer; `make tsan`
# builds the tests of the threaded layers this way in a folder of its own.
if(TUNEDECK_TSAN)
  if(TUNEDECK_SANITIZE OR TUNEDECK_FUZZ)
    message(FATAL_ERROR "TUNEDECK_TSAN cannot be combined with TUNEDECK_SANITIZE or TUNEDECK_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # The tests are listed when ctest runs, not after each link: the runtime
  # may need the address randomisation off (scripts/run-tsan.sh), which
  # the build's own run of an executable does not have.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# Adds one GoogleTest executable and registers its tests with ctest;
# LABELS is the ctest label of its tests (unit, e2e, window, audio, faults or
# package: docs/DEVELOPING.md), by default its folder's
# TUNEDECK_FOLDER_LABELS; PROPERTIES are further ctest properties of every
# test (e.g. RUN_SERIAL TRUE).
function(tunedeck_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
  if(NOT ARG_LABELS)
    set(ARG_LABELS ${TUNEDECK_FOLDER_LABELS})
  endif()
  if(NOT ARG_LABELS)
    message(FATAL_ERROR "tunedeck_add_test(${name}): no LABELS")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  tunedeck_set_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy" LABELS "${ARG_LABELS}" ${ARG_PROPERTIES})
endfunction()

# Adds one Google Benchmark executable; `make bench` runs every one of them.
function(tunedeck_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  tunedeck_set_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Adds a libFuzzer target (with TUNEDECK_FUZZ, built by clang) and, in every
# build, a ctest that replays its seed corpus through the same entry point.
# The source defines LLVMFuzzerTestOneInput; CORPUS is a folder of inputs;
# OPTIONS are libFuzzer flags for its runs (scripts/run-fuzzers.sh).
function(tunedeck_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS;OPTIONS" ${ARGN})
  if(TUNEDECK_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    tunedeck_set_options(${name})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers ${name})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    list(JOIN ARG_OPTIONS " " options)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${name} ${ARG_CORPUS} ${options}\n")
  elseif(TUNEDECK_TESTS)
    add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    tunedeck_set_options(${name}_replay)
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
    set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name}_corpus COMMAND ${name}_replay ${ARG_CORPUS})
    set_tests_properties(${name}_corpus PROPERTIES LABELS unit)
  endif()
endfunction()

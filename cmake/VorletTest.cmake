# add_vorlet_test(name SOURCES ... LIBS ...)
# One executable per module; every test runs headless on the offscreen platform.
function(add_vorlet_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Vorlet::Support ${ARG_LIBS})
  vorlet_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${VORLET_TEST_ENVIRONMENT}"
    TIMEOUT 120)
endfunction()

# add_vorlet_fuzz(name SOURCES ... LIBS ... CORPUS dir)
# A libFuzzer target when VORLET_FUZZ is on (scripts/fuzz builds the whole tree
# with clang and -fsanitize=fuzzer-no-link); otherwise a plain runner over the
# saved inputs, registered as a test either way.
option(VORLET_FUZZ "Build the fuzz targets for libFuzzer (needs clang++)" OFF)
function(add_vorlet_fuzz name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(VORLET_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_libraries(${name} PRIVATE Vorlet::Support)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    vorlet_warnings(${name})
    add_test(NAME ${name} COMMAND ${name} -runs=0 ${ARG_CORPUS})
    set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  else()
    add_vorlet_test(${name} SOURCES ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzzrunner.cpp LIBS ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE VORLET_CORPUS="${ARG_CORPUS}")
  endif()
endfunction()

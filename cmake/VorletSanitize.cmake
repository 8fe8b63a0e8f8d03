# VORLET_SANITIZE builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/test does it in build-asan/). Every
# finding ends the process, so a test that meets one fails.
option(VORLET_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
set(VORLET_TEST_ENVIRONMENT "")
if(VORLET_SANITIZE)
  set(sanitize -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${sanitize})
  # A tenth less compile time than -O2 on two cores; the tests still run fast.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-O1>)
  add_link_options(${sanitize})
  # Set on each test, so that ctest run by hand in the build folder uses them.
  list(APPEND VORLET_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
endif()

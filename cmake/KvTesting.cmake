# kv_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>]
#             [WRAPPER <command...>] [WRAPPER_ARGS <args...>] [SIMBRIDGE] [ISOLATED]
#             [TIMEOUT <seconds>] [LABELS <labels...>] [ENVIRONMENT <VAR=value...>])
#
# Builds one GoogleTest program with the project's test main (tests/common) and
# registers it with CTest. Every test runs through scripts/private-net, so even a
# plain `ctest` cannot reach a real network; the Windows build runs its programs
# under Wine (scripts/wine-run) as well. The registered command is
#
#   scripts/private-net [--fresh] [<simulated bridge> --run --] [<WRAPPER...> <WRAPPER_ARGS...>]
#                       [scripts/wine-run] <test program>
#
# WRAPPER      a Linux program run inside the private network, outside Wine, that
#              gets the rest of the command line as its arguments and runs it
#              (for peers such as `openssl s_server` beside the test program).
# SIMBRIDGE    starts the simulated bridge around the test (it exports KVHUE_SIMBRIDGE);
#              implies ISOLATED, since the simulated bridges use fixed addresses.
# ISOLATED     a private network of its own (and, on Windows, its own Wine server),
#              for tests that need fixed ports or multicast groups to themselves;
#              other tests may share one network (scripts/test runs them all in one).
#
# The test, and its wrapper, see:
#   KV_REPO_ROOT, KV_BIN_DIR  the repository and the build's programs/libraries
#                             (on Windows as drive paths, Z:/...)
#   KV_TEST_UNDER_WINE        1 in the Windows build, 0 otherwise
#   KV_WINE_DRIVE             "Z:" in the Windows build (prefix a Linux path with it), else empty

get_filename_component(KV_REPO_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(KV_TEST_TIMEOUT 300 CACHE STRING "Default time limit of one test program, in seconds")

if(WIN32)
  # Wine shows the Linux file system as drive Z:.
  set(KV_WINE_DRIVE "Z:")
else()
  set(KV_WINE_DRIVE "")
endif()

function(kv_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "ISOLATED;SIMBRIDGE" "NAME;TIMEOUT"
    "SOURCES;LIBS;LABELS;ENVIRONMENT;WRAPPER;WRAPPER_ARGS")
  if(NOT arg_NAME OR NOT arg_SOURCES)
    message(FATAL_ERROR "kv_add_test needs NAME and SOURCES")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kv_add_test(${arg_NAME}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT KV_BUILD_TESTS)
    return()
  endif()

  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE kv_test_main kv_test_support ${arg_LIBS} kv::gtest kv_options)

  set(run "${KV_REPO_ROOT}/scripts/private-net")
  # The simulated bridges listen on fixed loopback addresses and ports, so two
  # such tests never share a network.
  if(arg_ISOLATED OR arg_SIMBRIDGE)
    list(APPEND run --fresh)
  endif()
  set(disabled FALSE)
  if(arg_SIMBRIDGE)
    if(KV_BRIDGE_SIM)
      list(APPEND run "${KV_BRIDGE_SIM}" --run --)
      if(TARGET kvhue-bridge-sim-host)
        add_dependencies(${arg_NAME} kvhue-bridge-sim-host)
      endif()
    elseif(TARGET kvhue-bridge-sim)
      list(APPEND run $<TARGET_FILE:kvhue-bridge-sim> --run --)
      add_dependencies(${arg_NAME} kvhue-bridge-sim)
    else()
      message(WARNING "kv_add_test(${arg_NAME}): no simulated bridge (tools/) in this build; test disabled")
      set(disabled TRUE)
    endif()
  endif()
  list(APPEND run ${arg_WRAPPER} ${arg_WRAPPER_ARGS})
  if(WIN32)
    list(APPEND run "${KV_REPO_ROOT}/scripts/wine-run")
  endif()
  add_test(NAME ${arg_NAME} COMMAND ${run} $<TARGET_FILE:${arg_NAME}>)

  if(WIN32)
    set(under_wine 1)
  else()
    set(under_wine 0)
  endif()
  set(env
    "KV_REPO_ROOT=${KV_WINE_DRIVE}${KV_REPO_ROOT}"
    "KV_BIN_DIR=${KV_WINE_DRIVE}${CMAKE_BINARY_DIR}/bin"
    "KV_TEST_UNDER_WINE=${under_wine}"
    "KV_WINE_DRIVE=${KV_WINE_DRIVE}"
    "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "TSAN_OPTIONS=second_deadlock_stack=1"
    ${arg_ENVIRONMENT})
  if(WIN32)
    # One prefix per build folder: tests of different builds never share a registry.
    list(APPEND env "KV_WINEPREFIX=${CMAKE_BINARY_DIR}/wine/prefix")
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT ${KV_TEST_TIMEOUT})
  endif()
  set_tests_properties(${arg_NAME} PROPERTIES
    ENVIRONMENT "${env}"
    TIMEOUT ${arg_TIMEOUT}
    LABELS "${arg_LABELS}"
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    DISABLED ${disabled})
endfunction()

# kv_add_fuzzer(NAME <name> SOURCES <files...> [LIBS <targets...>])
#
# A libFuzzer program (fuzz preset, KV_BUILD_FUZZERS=ON, clang); nothing otherwise.
# Its corpus lives in tests/fuzz/corpus/<name>/ when there is one.
function(kv_add_fuzzer)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "SOURCES;LIBS")
  if(NOT arg_NAME OR NOT arg_SOURCES)
    message(FATAL_ERROR "kv_add_fuzzer needs NAME and SOURCES")
  endif()
  if(NOT KV_BUILD_FUZZERS)
    return()
  endif()
  add_executable(${arg_NAME} ${arg_SOURCES})
  target_link_libraries(${arg_NAME} PRIVATE ${arg_LIBS} kv_options)
  target_link_options(${arg_NAME} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY KV_FUZZERS ${arg_NAME})
endfunction()

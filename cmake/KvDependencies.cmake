# Finds the third-party libraries and exposes each as one imported target:
#   kv::mbedtls  mbedTLS 3.6 (ssl, x509, crypto), built from source by scripts/deps
#   kv::curl     libcurl on mbedTLS, static, HTTP only, built from source by scripts/deps
#   kv::json     nlohmann/json (header only)
#   kv::boost    Boost headers (Asio, uuid); on Windows with Winsock
#   kv::mdnsd    the mDNS core (1035.c, mdnsd.c) with its patch; C++ includes "mdns_core.h"
#   kv::gtest    GoogleTest with gmock, without a main
# scripts/deps fills the dependency prefix; nothing here downloads.

get_filename_component(KV_REPO_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(KV_DEPS_ROOT "${KV_REPO_ROOT}/build/deps" CACHE PATH "Folder that scripts/deps fills")
if(WIN32)
  set(_kv_deps_target windows)
else()
  set(_kv_deps_target linux)
endif()
set(KV_DEPS_PREFIX "${KV_DEPS_ROOT}/${_kv_deps_target}" CACHE PATH "Dependency prefix for this target")

if(NOT EXISTS "${KV_DEPS_PREFIX}/.done")
  message(FATAL_ERROR
    "The libraries built from source are missing in ${KV_DEPS_PREFIX}.\n"
    "Run scripts/deps ${_kv_deps_target} (scripts/test does it for you).")
endif()
list(PREPEND CMAKE_PREFIX_PATH "${KV_DEPS_PREFIX}")

# mbedTLS and libcurl: only the copies of scripts/deps, never a system one.
find_package(MbedTLS 3.6 CONFIG REQUIRED PATHS "${KV_DEPS_PREFIX}" NO_DEFAULT_PATH)
find_package(CURL 8.14 CONFIG REQUIRED PATHS "${KV_DEPS_PREFIX}" NO_DEFAULT_PATH)

add_library(kv::mbedtls INTERFACE IMPORTED GLOBAL)
target_link_libraries(kv::mbedtls INTERFACE MbedTLS::mbedtls MbedTLS::mbedx509 MbedTLS::mbedcrypto)
if(WIN32)
  # Entropy from BCryptGenRandom; mutexes from the posix thread runtime.
  target_link_libraries(kv::mbedtls INTERFACE bcrypt ws2_32 pthread)
else()
  find_package(Threads REQUIRED)
  target_link_libraries(kv::mbedtls INTERFACE Threads::Threads)
endif()

add_library(kv::curl INTERFACE IMPORTED GLOBAL)
target_compile_definitions(kv::curl INTERFACE CURL_STATICLIB)
target_link_libraries(kv::curl INTERFACE CURL::libcurl_static kv::mbedtls)
if(WIN32)
  target_link_libraries(kv::curl INTERFACE ws2_32 advapi32 crypt32 bcrypt)
endif()

# Header-only libraries. The Windows build sees them through the folder that
# scripts/deps links up (boost/ and nlohmann/ only).
find_path(KV_JSON_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
add_library(kv::json INTERFACE IMPORTED GLOBAL)
target_include_directories(kv::json SYSTEM INTERFACE "${KV_JSON_INCLUDE_DIR}")

find_path(KV_BOOST_INCLUDE_DIR boost/asio.hpp REQUIRED)
file(STRINGS "${KV_BOOST_INCLUDE_DIR}/boost/version.hpp" _kv_boost_version REGEX "^#define BOOST_VERSION [0-9]+")
string(REGEX REPLACE ".* ([0-9]+)$" "\\1" _kv_boost_version "${_kv_boost_version}")
if(_kv_boost_version LESS 108100)
  message(FATAL_ERROR "Boost 1.81 or later needed, found ${_kv_boost_version} in ${KV_BOOST_INCLUDE_DIR}")
endif()
add_library(kv::boost INTERFACE IMPORTED GLOBAL)
target_include_directories(kv::boost SYSTEM INTERFACE "${KV_BOOST_INCLUDE_DIR}")
if(WIN32)
  target_link_libraries(kv::boost INTERFACE ws2_32 mswsock)
else()
  target_link_libraries(kv::boost INTERFACE Threads::Threads)
endif()

# The mDNS core, compiled here from the sources scripts/deps unpacked and patched.
set(KV_MDNSD_SOURCE_DIR "${KV_DEPS_ROOT}/src/mdnsd/libmdnsd" CACHE PATH "Patched mDNS core sources")
if(NOT EXISTS "${KV_MDNSD_SOURCE_DIR}/mdnsd.c")
  message(FATAL_ERROR "${KV_MDNSD_SOURCE_DIR}/mdnsd.c is missing: run scripts/deps")
endif()
add_library(kv_mdnsd STATIC "${KV_MDNSD_SOURCE_DIR}/1035.c" "${KV_MDNSD_SOURCE_DIR}/mdnsd.c")
set_target_properties(kv_mdnsd PROPERTIES C_STANDARD 11 C_EXTENSIONS ON)
target_include_directories(kv_mdnsd SYSTEM PUBLIC
  "${KV_REPO_ROOT}/cmake/mdnsd/include" "${KV_MDNSD_SOURCE_DIR}")
# Third-party code: its warnings are not ours to fix.
target_compile_options(kv_mdnsd PRIVATE -w)
if(WIN32)
  target_include_directories(kv_mdnsd SYSTEM PUBLIC "${KV_REPO_ROOT}/cmake/mdnsd/windows")
  target_compile_definitions(kv_mdnsd PUBLIC _WIN32_WINNT=0x0601)
  target_link_libraries(kv_mdnsd PUBLIC ws2_32)
endif()
if(KV_SANITIZE STREQUAL "address")
  target_compile_options(kv_mdnsd PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
elseif(KV_SANITIZE STREQUAL "thread")
  target_compile_options(kv_mdnsd PRIVATE -fsanitize=thread)
endif()
if(KV_BUILD_FUZZERS)
  target_compile_options(kv_mdnsd PRIVATE -fsanitize=fuzzer-no-link)
endif()
add_library(kv::mdnsd ALIAS kv_mdnsd)

# GoogleTest: the system's on Linux; on Windows built here from its sources.
if(KV_BUILD_TESTS)
  if(WIN32)
    set(KV_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources for the cross build")
    if(NOT EXISTS "${KV_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
      message(FATAL_ERROR "GoogleTest sources missing in ${KV_GOOGLETEST_SOURCE_DIR} (package googletest)")
    endif()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory("${KV_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/_deps/googletest" EXCLUDE_FROM_ALL SYSTEM)
    add_library(kv::gtest INTERFACE IMPORTED GLOBAL)
    target_link_libraries(kv::gtest INTERFACE gmock gtest)
  else()
    find_package(GTest 1.12 CONFIG REQUIRED)
    add_library(kv::gtest INTERFACE IMPORTED GLOBAL)
    target_link_libraries(kv::gtest INTERFACE GTest::gmock GTest::gtest)
  endif()
endif()

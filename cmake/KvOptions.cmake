# Compiler settings shared by every target of the project.

add_library(kv_options INTERFACE)
target_include_directories(kv_options INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_options(kv_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)

if(WIN32)
  # x87 arithmetic rounds colour conversions differently: use SSE2 everywhere.
  target_compile_options(kv_options INTERFACE -msse2 -mfpmath=sse)
  target_compile_definitions(kv_options INTERFACE
    WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 UNICODE _UNICODE)
  # The threading runtime makes a mutex's kernel event when the mutex is first contended and frees it only
  # when the mutex is destroyed; by default the standard mutexes are never destroyed (their destructor does
  # nothing), so every contended one left its event behind. With these the destructor frees it.
  target_compile_definitions(kv_options INTERFACE _GTHREAD_USE_MUTEX_INIT_FUNC _GTHREAD_USE_RECURSIVE_MUTEX_INIT_FUNC)
  # Everything static: the DLL and the test programs import system libraries only.
  target_link_options(kv_options INTERFACE -static -static-libgcc -static-libstdc++)
else()
  target_compile_definitions(kv_options INTERFACE _GNU_SOURCE)
  find_package(Threads REQUIRED)
  target_link_libraries(kv_options INTERFACE Threads::Threads)
endif()

if(WIN32 AND KV_SANITIZE)
  message(FATAL_ERROR "KV_SANITIZE is for the Linux build only")
endif()
if(KV_SANITIZE STREQUAL "address")
  set(_kv_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
elseif(KV_SANITIZE STREQUAL "thread")
  set(_kv_san -fsanitize=thread -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns that ThreadSanitizer does not model the fences in Boost.Asio.
    target_compile_options(kv_options INTERFACE -Wno-tsan)
  endif()
elseif(KV_SANITIZE)
  message(FATAL_ERROR "KV_SANITIZE must be address, thread or empty, not '${KV_SANITIZE}'")
endif()
if(_kv_san)
  target_compile_options(kv_options INTERFACE ${_kv_san})
  target_link_options(kv_options INTERFACE ${_kv_san})
endif()

if(KV_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KV_BUILD_FUZZERS needs clang (use the fuzz preset)")
  endif()
  # Coverage for libFuzzer everywhere; only fuzzer programs link its main.
  target_compile_options(kv_options INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(kv_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

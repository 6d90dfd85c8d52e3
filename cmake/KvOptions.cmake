# Compiler settings shared by every target of the project.

# The threading runtime keeps its list of thread records under one lock of its own, which gets a kernel event
# the first time two threads contend for it (one meeting the runtime or ending while another does) and keeps
# it for good: once per load of the library on a busy host. Nor does its unload give back its thread-local
# slot (one of the process's 1,088 a load: a host that loads the library often enough runs out and the
# runtime aborts it), the records it keeps of threads for reuse, or its list of the live ones. The library's
# entry point frees them at an unload (platform/windows/LibraryEntry.cpp). They have internal linkage in the
# runtime's archive, so every program links a copy of that archive in which these names are visible; the
# runtime's code is unchanged.
function(kv_link_threading_runtime_with_visible_state)
  # 32-bit C names carry a leading underscore.
  set(state_symbols _mtx_pthr_locked __pthread_tls _pthr_root _pthr_last _idList _idListCnt _idListMax)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libpthread.a
    OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${runtime}" OR NOT EXISTS "${runtime}")
    message(FATAL_ERROR "the compiler names no threading runtime archive (libpthread.a): '${runtime}'")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/threading-runtime)
  file(MAKE_DIRECTORY ${dir})
  # The driver links -lpthread; some libraries name -lwinpthread, the same archive.
  foreach(name libpthread.a libwinpthread.a)
    set(globalize "")
    foreach(symbol IN LISTS state_symbols)
      list(APPEND globalize --globalize-symbol=${symbol})
    endforeach()
    execute_process(COMMAND ${CMAKE_OBJCOPY} ${globalize} ${runtime} ${dir}/${name}
      RESULT_VARIABLE failed ERROR_VARIABLE error)
    if(failed)
      message(FATAL_ERROR "could not copy the threading runtime ${runtime}: ${error}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_NM} --defined-only ${dir}/libpthread.a OUTPUT_VARIABLE symbols)
  foreach(symbol IN LISTS state_symbols)
    if(NOT symbols MATCHES "[0-9a-f]+ [DB] ${symbol}\n")
      message(FATAL_ERROR "the threading runtime ${runtime} has no ${symbol} (another version of the "
        "runtime?): the library could not give back what the runtime holds at an unload")
    endif()
  endforeach()
  target_link_directories(kv_options INTERFACE ${dir})
endfunction()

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
  kv_link_threading_runtime_with_visible_state()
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
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Clang 14 cannot emit the function-type check's prologue for a coroutine (the
    # simulated bridge's servers): "Cannot represent a difference across sections".
    list(APPEND _kv_san -fno-sanitize=function)
  endif()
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

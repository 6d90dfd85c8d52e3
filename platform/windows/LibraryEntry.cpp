// The library's entry point. The threading runtime, linked into the library, keeps a record for every
// thread of the host that it meets: the thread that loads the library meets it before any of our code
// runs (the runtime's start-up registers the library's unwind tables under one of its locks), and every
// host thread meets it again when it waits, sleeps or asks for its own id. A record holds a copy of the
// thread's handle and an event; the runtime frees it only when that thread ends while the library is
// loaded, never when the library is unloaded. So at the unload the thread that unloads (as a host does,
// mostly the one that loaded) closes the two handles of its own record: nothing of the runtime runs on
// this thread afterwards that would wait on them. (The record's few hundred bytes of memory stay.)
//
// The runtime's lock over its list of records gets an event the first time two threads contend for it,
// which its own code never frees. The build makes the lock's name visible (cmake/KvOptions.cmake); the
// entry point destroys it last, once no thread of ours is left and the host's threads are outside the
// library, and sets it back to its initial state so that anything of the runtime that still runs during
// the unload finds a lock it can use.
//
// At the end of the process the system has already ended the host's other threads, wherever they were;
// the entry point says so before the library's static objects are destroyed, so that they wait for no lock
// that one of those threads may have held.
//
// The C++ runtime, linked into the library too, allocates at every load a reserve from which it makes
// exceptions when memory runs out (18,944 bytes in this 32-bit build), and frees it on no unload. The
// library frees it last, after its static objects are gone: a handler registered with the runtime's exit
// list before any static object is made runs after all of them at the unload. Not at the end of the
// process, where the memory goes with it and a thread ended by the system may have held the heap's lock.

#include <windows.h>

#include <pthread.h>

#include <cstdlib>

#include "platform/ProcessInfo.h"

// The runtime's lock over its thread records: recursive, statically initialised.
extern "C" pthread_mutex_t mtx_pthr_locked;

// The C++ runtime's own release of its exception reserve; it is in every build of the runtime but in none
// of its headers.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

void FreeTheExceptionReserve() {
  if (!platform::ProcessIsEnding()) __gnu_cxx::__freeres();
}

// Runs with the C++ initialisers of the library, before the first static object is made (the runtime's exit
// list is ready by then), so that the handler is the last one the unload runs.
void RegisterTheLastExitHandler() { std::atexit(&FreeTheExceptionReserve); }
__attribute__((section(".CRT$XCB"), used)) void (*registerTheLastExitHandler)() = &RegisterTheLastExitHandler;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // `reserved` is null for FreeLibrary, not for the end of the process (where nothing needs closing).
  if (reason == DLL_PROCESS_DETACH && reserved != nullptr) platform::SetProcessIsEnding();
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    if (HANDLE event = pthread_getevent(); event != nullptr) CloseHandle(event);
    if (HANDLE thread = pthread_gethandle(pthread_self()); thread != nullptr) CloseHandle(thread);
    pthread_mutex_destroy(&mtx_pthr_locked);
    mtx_pthr_locked = PTHREAD_RECURSIVE_MUTEX_INITIALIZER;
  }
  return TRUE;
}

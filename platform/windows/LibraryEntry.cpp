// The library's entry point. The threading runtime, linked into the library, keeps a record for every
// thread of the host that it meets: the thread that loads the library meets it before any of our code
// runs (the runtime's start-up registers the library's unwind tables under one of its locks), and every
// host thread meets it again when it waits, sleeps or asks for its own id. A record holds a copy of the
// thread's handle and an event; the runtime frees it only when that thread ends while the library is
// loaded, never when the library is unloaded. So at the unload the thread that unloads (as a host does,
// mostly the one that loaded) closes the two handles of its own record: nothing of the runtime runs on
// this thread afterwards that would wait on them.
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
// Some memory and a slot go with no unload either, and the library gives them back as the very last step
// of one, after its static objects are gone (a handler registered with the runtime's exit list before any
// static object is made runs after all of them): the C++ runtime's reserve from which it makes exceptions
// when memory runs out (18,944 bytes in this 32-bit build); the threading runtime's thread-local slot, one
// of the process's 1,088 at every load, so that a host that loaded the library often enough would run out
// and the runtime would abort it; and that runtime's records (184 bytes each) of the threads that ended,
// which it keeps for reuse, of the live ones, and its list of those. Not at the end of the process, where
// all this goes with it and a thread ended by the system may have held the heap's lock.

#include <windows.h>

#include <pthread.h>

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/ProcessInfo.h"

// The threading runtime's state, made visible by the build: the lock over its thread records (recursive,
// statically initialised), its thread-local slot, the records it keeps for reuse, linked through the
// second-to-last word of each, and its list of the live records by id.
struct ThreadIdEntry {
  void* record;
  std::uintptr_t id;
};
extern "C" {
extern pthread_mutex_t mtx_pthr_locked;
extern DWORD _pthread_tls;
extern void* pthr_root;
extern void* pthr_last;
extern ThreadIdEntry* idList;
extern std::size_t idListCnt;
extern std::size_t idListMax;
}

// The C++ runtime's own release of its exception reserve; it is in every build of the runtime but in none
// of its headers.
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

// A thread record of the runtime this build links: a block of the heap of its size. One kept for reuse is
// all zero but for its link to the next.
constexpr std::size_t kRecordBytes = 184;
constexpr std::size_t kRecordWords = kRecordBytes / sizeof(void*);
constexpr std::size_t kNextWord = kRecordWords - 2;

bool IsRecord(void* record) { return record != nullptr && _msize(record) == kRecordBytes; }

bool IsReusableRecord(void* record) {
  if (!IsRecord(record)) return false;
  const auto* words = static_cast<const std::uintptr_t*>(record);
  for (std::size_t word = 0; word < kRecordWords; ++word) {
    if (word != kNextWord && words[word] != 0) return false;
  }
  return true;
}

void* NextRecord(void* record) { return static_cast<void**>(record)[kNextWord]; }

// Everything is checked before anything is freed: a runtime of another shape keeps all its memory.
void FreeTheThreadRecords() {
  for (void* record = pthr_root; record != nullptr; record = NextRecord(record)) {
    if (!IsReusableRecord(record)) return;
  }
  if (idListCnt > idListMax || (idList != nullptr && _msize(idList) < idListMax * sizeof(ThreadIdEntry))) return;
  for (std::size_t i = 0; i < idListCnt; ++i) {
    if (!IsRecord(idList[i].record)) return;
  }
  for (void* record = pthr_root; record != nullptr;) {
    void* next = NextRecord(record);
    std::free(record);
    record = next;
  }
  pthr_root = pthr_last = nullptr;
  // The live records are of the unloading thread, whose handles the entry point closed, and of threads that
  // live on without the library (a pool's threads that ran its work): nothing of the runtime runs for them
  // any more.
  for (std::size_t i = 0; i < idListCnt; ++i) std::free(idList[i].record);
  std::free(idList);
  idList = nullptr;
  idListCnt = idListMax = 0;
}

void GiveBackWhatTheRuntimesKeep() {
  if (platform::ProcessIsEnding()) return;
  __gnu_cxx::__freeres();
  FreeTheThreadRecords();
  // Freeing the slot empties it in every thread.
  if (_pthread_tls != TLS_OUT_OF_INDEXES && TlsFree(_pthread_tls)) _pthread_tls = TLS_OUT_OF_INDEXES;
}

// Runs with the C++ initialisers of the library, before the first static object is made (the runtime's exit
// list is ready by then), so that the handler is the last one the unload runs.
void RegisterTheLastExitHandler() { std::atexit(&GiveBackWhatTheRuntimesKeep); }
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

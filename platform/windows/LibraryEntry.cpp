// The library's entry point. The threading runtime, linked into the library, keeps a record for every
// thread of the host that it meets: the thread that loads the library meets it before any of our code
// runs (the runtime's start-up registers the library's unwind tables under one of its locks), and every
// host thread meets it again when it waits, sleeps or asks for its own id. A record holds a copy of the
// thread's handle and an event; the runtime frees it only when that thread ends while the library is
// loaded, never when the library is unloaded. So at the unload the thread that unloads (as a host does,
// mostly the one that loaded) closes the two handles of its own record: nothing of the runtime runs on
// this thread afterwards that would wait on them, and its memory goes with the library.

#include <windows.h>

#include <pthread.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // `reserved` is null for FreeLibrary, not for the end of the process (where nothing needs closing).
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    if (HANDLE event = pthread_getevent(); event != nullptr) CloseHandle(event);
    if (HANDLE thread = pthread_gethandle(pthread_self()); thread != nullptr) CloseHandle(thread);
  }
  return TRUE;
}

#include "platform/CriticalSection.h"

#include <windows.h>

namespace platform {

static_assert(sizeof(CRITICAL_SECTION) <= 64 && alignof(CRITICAL_SECTION) <= 8);

namespace {
CRITICAL_SECTION* Section(unsigned char* storage) { return reinterpret_cast<CRITICAL_SECTION*>(storage); }
}  // namespace

CriticalSection::CriticalSection() { InitializeCriticalSection(Section(storage_)); }
CriticalSection::~CriticalSection() { DeleteCriticalSection(Section(storage_)); }
void CriticalSection::Enter() { EnterCriticalSection(Section(storage_)); }
bool CriticalSection::TryEnter() { return TryEnterCriticalSection(Section(storage_)) != FALSE; }
void CriticalSection::Leave() { LeaveCriticalSection(Section(storage_)); }

}  // namespace platform

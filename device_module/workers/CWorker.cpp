/*
 * Passes the worker to a thread pool work object as its context; the static callback turns it back
 * and calls Run while the tag matches.
 */
#include "device_module/workers/CWorker.h"

CWorker::~CWorker() {
  Close();
  tag_ = kDead;
}

KvResult CWorker::Create() { return work_.Create(&CWorker::WorkCallback, this) ? S_OK : E_FAIL; }

KvResult CWorker::Submit() {
  if (!work_.IsCreated()) return S_OK;
  work_.Submit();
  return S_OK;
}

KvResult CWorker::Close() {
  work_.Close();
  return S_OK;
}

void CWorker::WorkCallback(void* context) {
  auto* worker = static_cast<CWorker*>(context);
  if (worker == nullptr || worker->tag_ != kAlive) return;
  worker->Run();
}

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "client/config/AppSettings.h"
#include "client/config/BridgeSettings.h"
#include "client/connect/IConnectionFlow.h"
#include "client/connect/IConnectionFlowFactory.h"
#include "client/storage/HueStreamData.h"
#include "support/Scheduler.h"

namespace huestream {

class IStream;

// Makes the push-link scheduler; replaceable for the whole process (tests drive time with it).
using SchedulerCreator = std::function<std::unique_ptr<support::Scheduler>(uint32_t periodMs)>;
void SetSchedulerCreator(SchedulerCreator creator);

// The connection procedure: load the bridge file, search, pair through the push-link button,
// read the configuration, save, activate streaming; plus reset, group selection, deactivation,
// abort and the monitor's findings. One procedure at a time: a request that arrives while one
// runs is dropped without a message. Every step is reported as a feedback message.
//
// Threads: the requests may come from any thread and only queue; every step and every worker
// result runs on the message dispatcher's thread, so the fields need no lock. Worker callbacks
// and scheduler tasks hold the flow weakly: one that arrives after the flow is gone does nothing.
// Workers fill copies of bridges; the copy becomes the active bridge on the dispatcher thread,
// so no bridge that the application can see is written from another thread.
//
// The steps are spread over files by subject: requests and loading (ConnectionFlow.cpp), search
// and pairing (ConnectionFlowSearch.cpp), retrieval, saving and activation
// (ConnectionFlowRetrieval.cpp), and reset, selection, deactivation, abort and monitor messages
// (ConnectionFlowReset.cpp).
class ConnectionFlow : public IConnectionFlow, public std::enable_shared_from_this<ConnectionFlow> {
 public:
  ConnectionFlow(std::shared_ptr<IConnectionFlowFactory> factory, std::shared_ptr<IStream> stream,
                 std::shared_ptr<BridgeSettings> bridgeSettings, std::shared_ptr<AppSettings> appSettings,
                 std::shared_ptr<IBridgeStorageAccessor> storageAccessor);
  ~ConnectionFlow() override;

  void LoadBridgeInfo() override;
  void ConnectBridge() override;
  void ConnectBridgeBackground() override;
  void ConnectBridgeManualIp(const std::string& ipAddress) override;
  void ConnectNewBridge() override;
  void SetManualBridge(std::shared_ptr<Bridge> bridge) override;
  void ResetBridge() override;
  void ResetAll() override;
  void SelectGroup(std::string groupId) override;
  void StartStream(std::shared_ptr<IStream> stream) override;
  void StopStream(std::shared_ptr<IStream> stream) override;
  void Abort() override;
  void OnMonitorMessage(const FeedbackMessage& message) override;
  ConnectionFlowState GetState() override;
  void EmitFeedbackMessage(const FeedbackMessage& message) override;
  void SetFeedbackMessageCallback(FeedbackMessageCallback callback) override;

  static constexpr uint32_t kPushLinkSchedulerPeriodMs = 250;
  static constexpr uint32_t kPushLinkRetryDelayMs = 1000;
  static constexpr int32_t kMaxAuthorizeFailures = 3;
  // Of the candidates of one search that name a stored, paired bridge's id, at most so many are read,
  // one after another, until one answers as that bridge (over its pinned certificate, when it has one).
  // Any device can claim the id, and may answer the search before the bridge does; a home network has a
  // bridge or two, so eight leave room for several such devices, while a candidate that stalls its
  // handshake costs at most the connect time-out (15 s) each.
  static constexpr size_t kMaxKnownBridgeCandidates = 8;

 private:
  using Continuation = std::function<void()>;
  using RequestType = FeedbackMessage::RequestType;

  // Runs `step` on the dispatcher thread, if the flow still exists then.
  void Post(std::function<void(ConnectionFlow&)> step);
  // Runs a worker's result `step` on the dispatcher thread, unless the procedure numbered
  // `procedure` (the one that started the worker) has ended by then: an answer to an aborted
  // procedure must not steer the next one, which may wait in the same state.
  void PostResult(uint64_t procedure, std::function<void(ConnectionFlow&)> step);
  // What a worker's callback calls, on any thread, with its result step: PostResult for the
  // running procedure, if the flow still exists then.
  using ResultPoster = std::function<void(std::function<void(ConnectionFlow&)>)>;
  ResultPoster PosterForThisProcedure();

  // Procedure start and end, and messages.
  bool StartRequest(RequestType type);
  void FinishRequest();
  void Emit(FeedbackMessage::Id id);
  void Emit(FeedbackMessage::Id id, BridgeListPtr list);
  void Emit(FeedbackMessage::Id id, std::shared_ptr<Bridge> bridge);
  // What a message carries: copies, never the flow's own bridges, which this thread goes on
  // changing while the application reads what it was told.
  static std::shared_ptr<Bridge> Published(const std::shared_ptr<Bridge>& bridge);
  static BridgeListPtr Published(const BridgeListPtr& bridges);
  // Ends the running procedure after a step failed with an exception, so that nobody waits for
  // it forever.
  void RecoverFromFailedStep();
  std::shared_ptr<Bridge> ActiveBridge();
  void ReportActionRequired();

  // Requests and loading.
  void RunLoadBridgeInfo();
  void RunConnectBridge();
  void RunConnectBridgeBackground();
  void RunConnectBridgeManualIp(const std::string& ipAddress);
  void RunConnectNewBridge();
  void RunSetManualBridge(std::shared_ptr<Bridge> bridge);
  void RunStartStream();
  void StartLoading(Continuation continuation);
  void OnLoadResult(OperationResult result, std::shared_ptr<HueStreamData> data, Continuation continuation);
  void ContinueWithActiveBridge();
  // Searches, unless this procedure already has: then the bridges it found still failed, and
  // the procedure ends as one whose search found nothing usable, without saving (but see
  // FinishKeepingPairing).
  void SearchOnce();
  // Ends a procedure that has not saved. One that paired a bridge saves first: the user that the
  // bridge just made is known nowhere else. Any other leaves the bridge file as it was.
  void FinishKeepingPairing();

  // Search and pairing.
  void StartSearching();
  void OnSearchResult(BridgeListPtr found);
  static BridgeListPtr FilterValidBridges(const BridgeList& found);
  static bool ContainsValidBridge(const BridgeList& bridges);
  void UpdateKnownBridges(BridgeList found);
  // Makes the stored, paired bridge that the search found again the active bridge, at the address of
  // the first candidate with its id, and keeps the others with that id for RetrieveNextKnownCandidate.
  bool ActivateKnownBridge(const BridgeList& found);
  // Reads the stored bridge at the next kept candidate's address, when one is left (true then).
  bool RetrieveNextKnownCandidate();
  void StartAuthorizing(BridgeListPtr bridges);
  void StartAuthorizingBridge(std::shared_ptr<Bridge> bridge);
  void AuthorizeBridge(std::shared_ptr<Bridge> bridge);
  void OnAuthorizeResult(std::shared_ptr<Bridge> bridge);
  static void PostAuthorizeBridge(const ResultPoster& post, std::shared_ptr<Bridge> bridge);
  void StopPushLinkScheduler();

  // Retrieval, saving and activation.
  void StartRetrieving();
  void StartRetrievingSmall(std::shared_ptr<Bridge> bridge);
  void OnRetrieveResult(OperationResult result, std::shared_ptr<Bridge> bridge);
  void OnRetrieveSmallResult(OperationResult result, std::shared_ptr<Bridge> bridge);
  void OnRetrieveFailed(std::shared_ptr<Bridge> bridge);
  void StartSaving();
  void OnSaveResult(OperationResult result, uint64_t procedure);
  // Saves the bridge data at once and reports it, without going on to activation: for a procedure
  // that ends here.
  void SaveNow();
  void StartActivating();
  // Where no stream of ours runs, a bridge that still shows the group streaming for this user is marked
  // busy, so that its status does not read as streaming.
  void TakeLeftoverSessionAsBusy();
  std::shared_ptr<HueStreamData> DataToSave();
  // Reports the start of a save and returns what is to be saved.
  std::shared_ptr<HueStreamData> BeginSaving();

  // Reset, selection, deactivation, abort and monitor messages.
  void RunReset(bool activeOnly);
  void ResetBridgeData();
  void RunSelectGroup(const std::string& groupId);
  void RunStopStream();
  void RunAbort();
  void RunMonitorMessage(const FeedbackMessage& message);

  const std::shared_ptr<IConnectionFlowFactory> factory_;
  const std::shared_ptr<AppSettings> appSettings_;
  const std::shared_ptr<BridgeSettings> bridgeSettings_;
  const std::shared_ptr<IBridgeStorageAccessor> storageAccessor_;
  std::shared_ptr<IBridgeSearcher> searcher_;
  std::shared_ptr<IConfigRetriever> smallRetriever_;
  std::shared_ptr<IConfigRetriever> fullRetriever_;
  // Written on the dispatcher thread only; GetState may read it from any thread.
  std::atomic<ConnectionFlowState> state_{ConnectionFlowState::Idle};
  RequestType requestType_ = FeedbackMessage::REQUEST_TYPE_INTERNAL;
  int32_t pendingAuthorizations_ = 0;
  BridgeListPtr keptBridges_;
  std::shared_ptr<IStream> stream_;
  FeedbackMessageCallback callback_;
  std::shared_ptr<HueStreamData> data_;
  // Whether the bridge data came from the bridge file. Data that never did are saved together
  // with the file's bridges, so that no stored pairing is overwritten by an empty list.
  bool dataLoaded_ = false;
  std::shared_ptr<Bridge> bridgeAtRequestStart_;
  // Bridge object (by address) -> failure count and position in the list being authorised.
  std::map<std::shared_ptr<Bridge>, std::pair<int32_t, int32_t>> pendingAuthorizationMap_;
  std::unique_ptr<support::Scheduler> pushLinkScheduler_;
  // Counts procedures, so that a worker's result that arrives after its procedure was aborted
  // can tell that it no longer belongs to the running one.
  uint64_t procedure_ = 0;
  // Whether the running procedure has searched. A procedure searches once (a fruitless first
  // search may be followed by the one with the address scan); without this, a bridge that the
  // search finds but that cannot be read or paired would be searched for again without end.
  bool searched_ = false;
  // Whether the running procedure has paired a bridge through its push-link button.
  bool paired_ = false;
  // The search's candidates with the id of the stored bridge that it found again, still to be read in
  // turn, and that bridge as it was before the first read: every read starts from it.
  BridgeList knownCandidates_;
  std::shared_ptr<Bridge> knownBridge_;
};

}  // namespace huestream

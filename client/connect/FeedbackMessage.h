#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client/model/Bridge.h"
#include "client/model/IMessageTranslator.h"

namespace huestream {

// One step or result of the connection procedure, or a change that the connection monitor saw:
// what happened, within which user procedure, and the bridge (and sometimes bridges) concerned.
// Copies share the bridge and the list.
class FeedbackMessage {
 public:
  enum Id : int32_t {
    ID_USERPROCEDURE_STARTED = 0,
    ID_START_LOADING = 1,
    ID_FINISH_LOADING_NO_BRIDGE_CONFIGURED = 2,
    ID_FINISH_LOADING_BRIDGE_CONFIGURED = 3,
    ID_START_SEARCHING = 4,
    ID_FINISH_SEARCHING_NO_BRIDGES_FOUND = 5,
    ID_FINISH_SEARCHING_INVALID_BRIDGES_FOUND = 6,
    ID_FINISH_SEARCH_BRIDGES_FOUND = 7,
    ID_START_AUTHORIZING = 8,
    ID_PRESS_PUSH_LINK = 9,
    ID_FINISH_AUTHORIZING_AUTHORIZED = 10,
    ID_FINISH_AUTHORIZING_FAILED = 11,
    ID_START_RETRIEVING_SMALL = 12,
    ID_FINISH_RETRIEVING_SMALL = 13,
    ID_START_RETRIEVING = 14,
    ID_FINISH_RETRIEVING_FAILED = 15,
    ID_FINISH_RETRIEVING_READY_TO_START = 16,
    ID_FINISH_RETRIEVING_ACTION_REQUIRED = 17,
    ID_START_SAVING = 18,
    ID_FINISH_SAVING_SAVED = 19,
    ID_FINISH_SAVING_FAILED = 20,
    ID_START_ACTIVATING = 21,
    ID_FINISH_ACTIVATING_ACTIVE = 22,
    ID_FINISH_ACTIVATING_FAILED = 23,
    ID_NO_BRIDGE_FOUND = 24,
    ID_BRIDGE_NOT_FOUND = 25,
    ID_INVALID_MODEL = 26,
    ID_INVALID_VERSION = 27,
    ID_NO_GROUP_AVAILABLE = 28,
    ID_BRIDGE_BUSY = 29,
    ID_SELECT_GROUP = 30,
    ID_DONE_NO_BRIDGE_FOUND = 31,
    ID_DONE_BRIDGE_FOUND = 32,
    ID_DONE_ACTION_REQUIRED = 33,
    ID_DONE_COMPLETED = 34,
    ID_DONE_ABORTED = 35,
    ID_DONE_RESET = 36,
    ID_USERPROCEDURE_FINISHED = 37,
    ID_BRIDGE_CONNECTED = 38,
    ID_BRIDGE_DISCONNECTED = 39,
    ID_STREAMING_CONNECTED = 40,
    ID_STREAMING_DISCONNECTED = 41,
    ID_BRIDGE_CHANGED = 42,
    ID_LIGHTS_UPDATED = 43,
    ID_GROUPLIST_UPDATED = 44,
    ID_GROUP_LIGHTSTATE_UPDATED = 45,
    ID_INTERNAL_ERROR = 46,
  };
  static constexpr int32_t kIdCount = 47;

  enum RequestType : int32_t {
    REQUEST_TYPE_INTERNAL = 0,
    REQUEST_TYPE_LOAD_BRIDGE = 1,
    REQUEST_TYPE_CONNECT = 2,
    REQUEST_TYPE_CONNECT_BACKGROUND = 3,
    REQUEST_TYPE_CONNECT_IP = 4,
    REQUEST_TYPE_SET_MANUAL_BRIDGE = 5,
    REQUEST_TYPE_CONNECT_NEW = 6,
    REQUEST_TYPE_RESET_BRIDGE = 7,
    REQUEST_TYPE_RESET_ALL = 8,
    REQUEST_TYPE_SELECT = 9,
    REQUEST_TYPE_ACTIVATE = 10,
    REQUEST_TYPE_DEACTIVATE = 11,
  };
  static constexpr int32_t kRequestTypeCount = 12;

  enum MessageType : int32_t { FEEDBACK_TYPE_INFO = 0, FEEDBACK_TYPE_USER = 1 };

  // The bridge list is a new empty list.
  FeedbackMessage(RequestType requestType, Id id, std::shared_ptr<Bridge> bridge);
  FeedbackMessage(RequestType requestType, Id id, std::shared_ptr<Bridge> bridge, BridgeListPtr bridgeList);
  virtual ~FeedbackMessage() = default;
  FeedbackMessage(const FeedbackMessage&) = default;
  FeedbackMessage& operator=(const FeedbackMessage&) = default;

  Id GetId() const { return id_; }
  RequestType GetRequestType() const { return requestType_; }
  const std::shared_ptr<Bridge>& GetBridge() const { return bridge_; }
  const BridgeListPtr& GetBridgeList() const { return bridgeList_; }

  // "ID_PRESS_PUSH_LINK" and so on; "" for a value outside the table.
  static std::string_view GetIdName(int32_t id);
  // FEEDBACK_TYPE_USER for the messages that need the user's attention.
  static MessageType GetMessageType(int32_t id);
  // "REQUEST_TYPE_CONNECT_BACKGROUND" and so on; "" for a value outside the table.
  static std::string_view GetRequestTypeName(int32_t requestType);

  // The translator of the whole process; the last facade made installs its own.
  static void SetTranslator(std::shared_ptr<IMessageTranslator> translator);

 private:
  Id id_;
  RequestType requestType_;
  std::shared_ptr<Bridge> bridge_;
  BridgeListPtr bridgeList_;
};

using FeedbackMessageCallback = std::function<void(const FeedbackMessage&)>;

// English, Dutch ("nl") and German ("de") texts for the nine messages a user is shown; any other
// language is answered in English, any other name with "Internal error".
class DummyTranslator : public IMessageTranslator {
 public:
  explicit DummyTranslator(std::string language);
  std::string Translate(std::string tag) const override;

 private:
  std::string language_;
};

}  // namespace huestream

#include "client/connect/FeedbackMessage.h"

#include <array>
#include <mutex>

namespace huestream {

namespace {

struct IdEntry {
  std::string_view name;
  FeedbackMessage::MessageType type;
};

constexpr std::array<IdEntry, FeedbackMessage::kIdCount> kIds = {{
    {"ID_USERPROCEDURE_STARTED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_START_LOADING", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_LOADING_NO_BRIDGE_CONFIGURED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_LOADING_BRIDGE_CONFIGURED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_START_SEARCHING", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_SEARCHING_NO_BRIDGES_FOUND", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_SEARCHING_INVALID_BRIDGES_FOUND", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_SEARCH_BRIDGES_FOUND", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_START_AUTHORIZING", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_PRESS_PUSH_LINK", FeedbackMessage::FEEDBACK_TYPE_USER},
    {"ID_FINISH_AUTHORIZING_AUTHORIZED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_AUTHORIZING_FAILED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_START_RETRIEVING_SMALL", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_RETRIEVING_SMALL", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_START_RETRIEVING", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_RETRIEVING_FAILED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_RETRIEVING_READY_TO_START", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_RETRIEVING_ACTION_REQUIRED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_START_SAVING", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_SAVING_SAVED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_SAVING_FAILED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_START_ACTIVATING", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_ACTIVATING_ACTIVE", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_FINISH_ACTIVATING_FAILED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_NO_BRIDGE_FOUND", FeedbackMessage::FEEDBACK_TYPE_USER},
    {"ID_BRIDGE_NOT_FOUND", FeedbackMessage::FEEDBACK_TYPE_USER},
    {"ID_INVALID_MODEL", FeedbackMessage::FEEDBACK_TYPE_USER},
    {"ID_INVALID_VERSION", FeedbackMessage::FEEDBACK_TYPE_USER},
    {"ID_NO_GROUP_AVAILABLE", FeedbackMessage::FEEDBACK_TYPE_USER},
    {"ID_BRIDGE_BUSY", FeedbackMessage::FEEDBACK_TYPE_USER},
    {"ID_SELECT_GROUP", FeedbackMessage::FEEDBACK_TYPE_USER},
    {"ID_DONE_NO_BRIDGE_FOUND", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_DONE_BRIDGE_FOUND", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_DONE_ACTION_REQUIRED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_DONE_COMPLETED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_DONE_ABORTED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_DONE_RESET", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_USERPROCEDURE_FINISHED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_BRIDGE_CONNECTED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_BRIDGE_DISCONNECTED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_STREAMING_CONNECTED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_STREAMING_DISCONNECTED", FeedbackMessage::FEEDBACK_TYPE_USER},
    {"ID_BRIDGE_CHANGED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_LIGHTS_UPDATED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_GROUPLIST_UPDATED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_GROUP_LIGHTSTATE_UPDATED", FeedbackMessage::FEEDBACK_TYPE_INFO},
    {"ID_INTERNAL_ERROR", FeedbackMessage::FEEDBACK_TYPE_USER},
}};

constexpr std::array<std::string_view, FeedbackMessage::kRequestTypeCount> kRequestTypes = {
    "REQUEST_TYPE_INTERNAL",    "REQUEST_TYPE_LOAD_BRIDGE",
    "REQUEST_TYPE_CONNECT",     "REQUEST_TYPE_CONNECT_BACKGROUND",
    "REQUEST_TYPE_CONNECT_IP",  "REQUEST_TYPE_SET_MANUAL_BRIDGE",
    "REQUEST_TYPE_CONNECT_NEW", "REQUEST_TYPE_RESET_BRIDGE",
    "REQUEST_TYPE_RESET_ALL",   "REQUEST_TYPE_SELECT",
    "REQUEST_TYPE_ACTIVATE",    "REQUEST_TYPE_DEACTIVATE",
};

struct Text {
  std::string_view tag;
  std::string_view text;
};
using TextTable = std::array<Text, 9>;

constexpr TextTable kEnglish = {{
    {"ID_PRESS_PUSH_LINK", " found. Press the push-link button on the Hue Bridge."},
    {"ID_SELECT_GROUP", "Select an entertainment area to use."},
    {"ID_NO_BRIDGE_FOUND",
     "No Hue Bridge was found. Make sure your Hue Bridge is connected to your home Wi-Fi network or enter the IP "
     "address manually."},
    {"ID_BRIDGE_NOT_FOUND",
     "We couldn't connect to your Hue Bridge. Make sure your Hue Bridge is connected to your home Wi-Fi network or "
     "search for another Hue Bridge."},
    {"ID_INVALID_MODEL",
     "The entertainment feature is not available on the round shaped Hue Bridge. Please use the square shaped Hue "
     "Bridge."},
    {"ID_INVALID_VERSION",
     "Your Hue Bridge software is out of date. Go to Settings in the Hue app to update your Hue Bridge."},
    {"ID_NO_GROUP_AVAILABLE",
     "Your Hue Bridge is not yet set up for entertainment. To continue, go to settings in the Hue app to create an "
     "entertainment area."},
    {"ID_BRIDGE_BUSY", "Your Hue Bridge is already active in another entertainment session: "},
    {"ID_STREAMING_DISCONNECTED", "Entertainment session stopped."},
}};

constexpr TextTable kDutch = {{
    {"ID_PRESS_PUSH_LINK", " gevonden. Druk op de link knop van je Hue Bridge."},
    {"ID_SELECT_GROUP", "Kies een Entertainment gebied om te gebruiken."},
    {"ID_NO_BRIDGE_FOUND",
     "Geen Hue Bridge gevonden. Controleer of je Hue Bridge verbonden is met je huis Wi-Fi netwerk of voer het IP "
     "adres handmatig in."},
    {"ID_BRIDGE_NOT_FOUND",
     "We kunnen niet me je Hue Bridge verbinden. Controleer of je hue Bridge verbonden is met je huis Wi-Fi netwerk of "
     "zoek naar een andere Hue Bridge."},
    {"ID_INVALID_MODEL",
     "De entertainment functionaliteit is niet beschikbaar op de ronde Hue Bridge. Gebruik de vierkante Hue Bridge."},
    {"ID_INVALID_VERSION",
     "Je Hue Bridge software is verouderd. Ga naar instellinen in de Hue app om je Hue Bridge te updaten."},
    {"ID_NO_GROUP_AVAILABLE",
     "Je Hue Bridge is nog niet opgezet voor Entertainment. Om verder te gaan, ga naar instellingen in de Hue app om "
     "een Entertainment gebied aan te maken."},
    {"ID_BRIDGE_BUSY", "Je Hue Bridge is al actief in een andere entertainment sessie: "},
    {"ID_STREAMING_DISCONNECTED", "Entertainment sessie gestopt."},
}};

constexpr TextTable kGerman = {{
    {"ID_PRESS_PUSH_LINK", " gefunden. Drücken Sie die Push-Link-Taste der Hue Bridge."},
    {"ID_SELECT_GROUP", "Wählen Sie ein zu verwendendes Entertainment-Bereich."},
    {"ID_NO_BRIDGE_FOUND",
     "Es wurde keine Hue Bridge gefunden. Vergewissern Sie sich, dass Ihre Hue Bridge mit Ihrem WLAN-Heimnetz "
     "verbunden ist oder geben Sie die IP-Adresse manuell ein."},
    {"ID_BRIDGE_NOT_FOUND",
     "Wir konnten keine Verbindung zu Ihrer Hue Bridge herstellen. Vergewissern Sie sich, dass Ihre Hue Bridge mit "
     "Ihrem WLAN-Heimnetz verbunden ist oder suchen Sie nach einer anderen Hue Bridge."},
    {"ID_INVALID_MODEL",
     "Die Entertainment-Funktion steht bei der runden Hue Bridge nicht zur Verfügung. Bitte verwenden Sie die "
     "rechteckige Hue Bridge."},
    {"ID_INVALID_VERSION",
     "Die Software Ihrer Hue Bridge ist veraltet. Gehen Sie auf Einstellungen in der Hue App, um Ihre Hue Bridge zu "
     "aktualisieren."},
    {"ID_NO_GROUP_AVAILABLE",
     "Ihre Hue Bridge noch nicht für Entertainment eingerichtet. Um fortzufahren, gehen Sie zu den Einstellungen in "
     "der Hue App und erstellen Sie ein Entertainment-Bereich."},
    {"ID_BRIDGE_BUSY", "Ihre Hue Bridge ist bereits in einer anderen Entertainment-Sitzung aktiv: "},
    {"ID_STREAMING_DISCONNECTED", "Entertainment-Sitzung gestoppt."},
}};

struct Language {
  std::string_view code;
  const TextTable* table;
};
constexpr std::array<Language, 3> kLanguages = {{{"en", &kEnglish}, {"nl", &kDutch}, {"de", &kGerman}}};

std::mutex& TranslatorMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<IMessageTranslator>& TranslatorSlot() {
  static std::shared_ptr<IMessageTranslator> slot;
  return slot;
}

}  // namespace

FeedbackMessage::FeedbackMessage(RequestType requestType, Id id, std::shared_ptr<Bridge> bridge)
    : FeedbackMessage(requestType, id, std::move(bridge), std::make_shared<BridgeList>()) {}

FeedbackMessage::FeedbackMessage(RequestType requestType, Id id, std::shared_ptr<Bridge> bridge,
                                 BridgeListPtr bridgeList)
    : id_(id), requestType_(requestType), bridge_(std::move(bridge)), bridgeList_(std::move(bridgeList)) {
  if (!bridgeList_) {
    bridgeList_ = std::make_shared<BridgeList>();
  }
}

std::string_view FeedbackMessage::GetIdName(int32_t id) {
  return id >= 0 && id < kIdCount ? kIds[static_cast<size_t>(id)].name : std::string_view();
}

FeedbackMessage::MessageType FeedbackMessage::GetMessageType(int32_t id) {
  return id >= 0 && id < kIdCount ? kIds[static_cast<size_t>(id)].type : FEEDBACK_TYPE_INFO;
}

std::string_view FeedbackMessage::GetRequestTypeName(int32_t requestType) {
  return requestType >= 0 && requestType < kRequestTypeCount ? kRequestTypes[static_cast<size_t>(requestType)]
                                                             : std::string_view();
}

void FeedbackMessage::SetTranslator(std::shared_ptr<IMessageTranslator> translator) {
  std::lock_guard<std::mutex> lock(TranslatorMutex());
  TranslatorSlot().swap(translator);
}

DummyTranslator::DummyTranslator(std::string language) : language_(std::move(language)) {}

std::string DummyTranslator::Translate(std::string tag) const {
  const TextTable* table = &kEnglish;
  for (const auto& language : kLanguages) {
    if (language.code == language_) {
      table = language.table;
    }
  }
  for (const auto& entry : *table) {
    if (entry.tag == tag) {
      return std::string(entry.text);
    }
  }
  return "Internal error";
}

}  // namespace huestream

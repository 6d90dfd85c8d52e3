#include "discovery/methods/BridgeDiscoverySettings.h"

#include <mutex>
#include <utility>

#include "discovery/methods/BridgeDiscoveryConst.h"

namespace discovery {
namespace {

struct Settings {
  bool use_proxy = false;
  std::string proxy_host;
  int proxy_port = 0;
  std::string portal_url{kDefaultDiscoveryServiceUrl};
};

std::mutex& settings_mutex() {
  static std::mutex mutex;
  return mutex;
}

Settings& settings() {
  static Settings values;
  return values;
}

support::HttpRequestOptions make_options(int connect, int receive, int whole) {
  support::HttpRequestOptions options;
  options.connect_timeout_seconds = connect;
  options.receive_timeout_seconds = receive;
  options.request_timeout_seconds = whole;
  std::lock_guard lock(settings_mutex());
  options.use_proxy = settings().use_proxy && !settings().proxy_host.empty();
  options.proxy_host = settings().proxy_host;
  options.proxy_port = settings().proxy_port;
  options.verify_ssl = true;
  options.max_reply_bytes = kMaxDiscoveryReplyBytes;
  return options;
}

}  // namespace

bool get_discovery_use_proxy() {
  std::lock_guard lock(settings_mutex());
  return settings().use_proxy;
}

std::string get_discovery_proxy_host() {
  std::lock_guard lock(settings_mutex());
  return settings().proxy_host;
}

int get_discovery_proxy_port() {
  std::lock_guard lock(settings_mutex());
  return settings().proxy_port;
}

std::string get_discovery_portal_url() {
  std::lock_guard lock(settings_mutex());
  return settings().portal_url;
}

void set_discovery_proxy(bool use_proxy, std::string host, int port) {
  std::lock_guard lock(settings_mutex());
  settings().use_proxy = use_proxy;
  settings().proxy_host = std::move(host);
  settings().proxy_port = port;
}

void set_discovery_portal_url(std::string url) {
  std::lock_guard lock(settings_mutex());
  settings().portal_url = url.empty() ? std::string(kDefaultDiscoveryServiceUrl) : std::move(url);
}

support::HttpRequestOptions get_nupnp_request_options() { return make_options(8, 8, 15); }

support::HttpRequestOptions get_check_request_options() { return make_options(2, 2, 15); }

}  // namespace discovery

#pragma once

#include <string>

#include "support/http/HttpRequestOptions.h"

namespace discovery {

// Process-wide HTTP settings of discovery, read each time a request is prepared. Any thread.
[[nodiscard]] bool get_discovery_use_proxy();
[[nodiscard]] std::string get_discovery_proxy_host();
[[nodiscard]] int get_discovery_proxy_port();
// The web service's base URL ("https://discovery.meethue.com" unless set).
[[nodiscard]] std::string get_discovery_portal_url();

// Sends discovery requests through a proxy (an empty host means none).
void set_discovery_proxy(bool use_proxy, std::string host, int port);
// Replaces the web service's base URL; an empty text brings back the default.
void set_discovery_portal_url(std::string url);

// Request options of the web service request: connect 8 s, receive 8 s, whole request 15 s;
// both kinds read replies of at most kMaxDiscoveryReplyBytes.
[[nodiscard]] support::HttpRequestOptions get_nupnp_request_options();
// Request options of a candidate check: connect 2 s, receive 2 s, whole request 15 s.
[[nodiscard]] support::HttpRequestOptions get_check_request_options();

}  // namespace discovery

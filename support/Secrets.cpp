#include "support/Secrets.h"

#include <mutex>
#include <set>

#include "platform/Mutex.h"
#include "support/NoDestructor.h"
#include "support/ProcessServices.h"

namespace support {
namespace {

constexpr std::string_view kMask = "***";

constexpr int kSecretsStopPriority = 50;

// Forgotten at the last release of the process services, when no client that learnt them is left; so an
// unload leaves none of them in memory. A client made afterwards registers what it learns again.
// Longest first, so that a secret inside another is masked whole; texts of one length in their order.
struct LongerFirst {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  }
};

struct SecretList final : ProcessService {
  platform::Mutex lock;
  // Ordered, so that registering one more costs the logarithm of their number: a bridge file of many
  // bridges registers two for each.
  std::set<std::string, LongerFirst> secrets;

  void stop_and_join() override {
    std::lock_guard guard(lock);
    decltype(secrets)().swap(secrets);
  }
};

SecretList& TheSecrets() {
  static NoDestructor<SecretList> list;
  return *list;
}

}  // namespace

void register_secret(std::string_view secret) {
  if (secret.size() < kMinimumSecretLength) return;
  SecretList& list = TheSecrets();
  register_process_service(list, kSecretsStopPriority);
  std::lock_guard guard(list.lock);
  if (list.secrets.find(secret) == list.secrets.end()) list.secrets.emplace(secret);
}

std::string redact_secrets(std::string_view text) {
  std::string result(text);
  SecretList& list = TheSecrets();
  std::lock_guard guard(list.lock);
  for (const std::string& secret : list.secrets) {
    for (std::size_t at = result.find(secret); at != std::string::npos; at = result.find(secret, at + kMask.size())) {
      result.replace(at, secret.size(), kMask);
    }
  }
  return result;
}

std::string redact_url_path(std::string_view url) {
  const std::size_t scheme = url.find("://");
  const std::size_t hostStart = scheme == std::string_view::npos ? 0 : scheme + 3;
  const std::size_t pathStart = url.find('/', hostStart);
  std::string_view head = url.substr(0, pathStart == std::string_view::npos ? url.size() : pathStart);
  if (pathStart == std::string_view::npos) {
    // No path; drop a query that follows the host directly.
    const std::size_t query = head.find_first_of("?#", hostStart);
    return std::string(head.substr(0, query));
  }
  std::string_view path = url.substr(pathStart + 1);
  path = path.substr(0, path.find_first_of("?#"));
  const std::size_t firstEnd = path.find('/');
  std::string result(head);
  result += '/';
  if (firstEnd == std::string_view::npos) {
    result += path;
  } else {
    result += path.substr(0, firstEnd);
    if (firstEnd + 1 < path.size())
      result += "/***";
    else
      result += '/';
  }
  return result;
}

}  // namespace support

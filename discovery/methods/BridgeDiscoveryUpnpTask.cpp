#include "discovery/methods/BridgeDiscoveryUpnpTask.h"

#include "discovery/methods/BridgeDiscoveryCheckIpArrayTask.h"
#include "discovery/methods/BridgeDiscoveryConst.h"
#include "discovery/methods/BridgeDiscoveryMethodUtil.h"
#include "discovery/methods/BridgeDiscoveryUpnpListenTask.h"
#include "discovery/methods/BridgeDiscoveryUpnpSendTask.h"
#include "discovery/methods/SsdpReplyMatcher.h"
#include "support/Logger.h"
#include "support/SocketUdpDelegator.h"

namespace discovery {

using support::LogComponent;

BridgeDiscoveryUpnpTask::BridgeDiscoveryUpnpTask(RequestId request_id,
                                                 std::shared_ptr<IBridgeDiscoveryEventNotifier> notifier)
    : found_(IBridgeDiscovery::UPNP, request_id, std::move(notifier)) {
  init_socket();
}

BridgeDiscoveryUpnpTask::~BridgeDiscoveryUpnpTask() {
  retry_executor_.stop();
  timer_.reset();
  socket_.reset();
}

void BridgeDiscoveryUpnpTask::init_socket() {
  support::log_debug(LogComponent::Discovery, "BridgeDiscoveryUpnp: initialize socket");
  support::log_debug(LogComponent::Discovery, "BridgeDiscoveryUpnp: get network interface");
  const auto interface = BridgeDiscoveryMethodUtil::get_network_interfaces();
  if (!interface) {
    support::log_error(LogComponent::Discovery, "BridgeDiscoveryUpnp: no valid network interface available");
  } else {
    support::log_debug(LogComponent::Discovery, "BridgeDiscoveryUpnp: binding to ip: " + interface->ip);
    auto socket = std::make_unique<support::SocketUdpDelegator>(support::Endpoint{interface->ip, 0});
    socket->set_reuse_address(true);
    socket->set_reuse_port(true);
    (void)socket->join_multicast_group(std::string(kSsdpGroup));
    const int bound = socket->bind();
    support::log_debug(LogComponent::Discovery,
                       "BridgeDiscoveryUpnp: initialize socket -> join group: " + std::string(kSsdpGroup));
    if (bound == 0) {
      socket_ = std::move(socket);
    }
  }
  support::log_debug(LogComponent::Discovery, "BridgeDiscoveryUpnp: socket initialized");
}

void BridgeDiscoveryUpnpTask::execute(std::function<void()> done) {
  std::unique_lock lock(mutex_);
  done_ = std::move(done);
  start_time_ = now_ticks();
  if (!socket_) {
    lock.unlock();
    finish();
    return;
  }
  // The expiry holds the task weakly: a task that has gone needs no expiry.
  timer_ = std::make_unique<support::TimerThread>(kListenWindow, [weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->on_timeout();
    }
  });
  send_job_ = std::make_shared<support::Job<BridgeDiscoveryUpnpSendTask>>(
      std::make_shared<BridgeDiscoveryUpnpSendTask>(socket_.get()));
  auto send_job = send_job_;
  timer_->start();
  lock.unlock();
  if (!send_job->run([self = shared_from_this()](BridgeDiscoveryUpnpSendTask& send) { self->on_send_done(send); })) {
    finish();
  }
}

void BridgeDiscoveryUpnpTask::on_send_done(const BridgeDiscoveryUpnpSendTask& send) {
  if (!send.was_sent()) {
    finish();
    return;
  }
  listen();
}

void BridgeDiscoveryUpnpTask::listen() {
  support::Job<BridgeDiscoveryUpnpListenTask> job(std::make_shared<BridgeDiscoveryUpnpListenTask>(socket_.get()));
  if (!job.run(
          [self = shared_from_this()](BridgeDiscoveryUpnpListenTask& received) { self->on_listen_done(received); })) {
    check_candidates();
  }
}

void BridgeDiscoveryUpnpTask::on_listen_done(const BridgeDiscoveryUpnpListenTask& received) {
  if (!socket_->is_open()) {
    check_candidates();
    return;
  }
  if (received.failed()) {
    // A socket that keeps failing is given up on; each retry waits a little, so it never spins.
    if (++receive_failures_ >= kMaxReceiveFailures) {
      support::log_error(LogComponent::Discovery, "BridgeDiscoveryUpnp: receiving keeps failing; stop listening");
      socket_->close();
      check_candidates();
      return;
    }
    if (!retry_executor_.execute_after(kReceiveRetryDelay, [self = shared_from_this()] { self->listen(); })) {
      check_candidates();
    }
    return;
  }
  receive_failures_ = 0;
  if (!received.get_text().empty()) {
    std::lock_guard lock(mutex_);
    reply_text_ += received.get_text();
    support::log_debug(LogComponent::Discovery, "BridgeDiscoveryUpnp: parse partial results " + reply_text_);
    auto [matched, rest] = parse_responses(reply_text_);
    // Other devices' replies never match: only a bounded tail of them is kept.
    if (rest.size() > kMaxReplyTail) {
      rest.erase(0, rest.size() - kMaxReplyTail);
    }
    reply_text_ = std::move(rest);
    const double seconds = start_time_ ? seconds_since(*start_time_) : 0.0;
    for (const auto& candidate : matched) {
      // A bridge answers every search it hears, and anything may answer often: each address
      // is checked once, as the first reply that named it wrote it.
      const std::string ip = candidate->get_ip();
      const std::string address = BridgeDiscoveryMethodUtil::get_check_address(ip).value_or(ip);
      auto kept = candidate_ips_.find(address);
      if (kept == candidate_ips_.end()) {
        if (candidate_ips_.size() >= kMaxCandidatesPerWindow) {
          if (!candidates_capped_) {
            candidates_capped_ = true;
            support::log_warning(LogComponent::Discovery,
                                 "BridgeDiscoveryUpnp: more addresses replied than any network has bridges; "
                                 "the others are not checked");
          }
          continue;
        }
        kept = candidate_ips_.emplace(address, ip).first;
        candidates_.push_back(candidate);
      }
      found_.set_found_time(kept->second, seconds);
    }
  }
  listen();
}

void BridgeDiscoveryUpnpTask::check_candidates() {
  BridgeDiscoveryResultList candidates;
  {
    std::lock_guard lock(mutex_);
    candidates = candidates_;
  }
  for (const auto& candidate : candidates) {
    support::log_debug(LogComponent::Discovery, std::string("BridgeDiscovery: submitting IP check for: ") +
                                                    candidate->get_unique_id() + ", ip: " + candidate->get_ip());
  }
  auto array = std::make_shared<support::Job<BridgeDiscoveryCheckIpArrayTask>>(
      std::make_shared<BridgeDiscoveryCheckIpArrayTask>(candidates, nullptr));
  const bool started = array->run(
      [self = shared_from_this()](BridgeDiscoveryCheckIpArrayTask& finished) { self->on_check_done(finished); });
  if (!started) {
    finish();
  }
}

void BridgeDiscoveryUpnpTask::on_check_done(const BridgeDiscoveryCheckIpArrayTask& check) {
  for (const auto& bridge : check.get_bridges()) {
    found_.add(bridge);
  }
  finish();
}

void BridgeDiscoveryUpnpTask::finish() {
  std::function<void()> done;
  {
    std::lock_guard lock(mutex_);
    done = std::move(done_);
    done_ = nullptr;
  }
  if (done) {
    done();
  }
}

void BridgeDiscoveryUpnpTask::on_timeout() {
  support::log_debug(LogComponent::Discovery, "BridgeDiscoveryUpnp: timeout timer expired, so stop searching");
  if (socket_) {
    socket_->close();
  }
}

void BridgeDiscoveryUpnpTask::stop() {
  std::shared_ptr<support::Job<BridgeDiscoveryUpnpSendTask>> send_job;
  {
    std::lock_guard lock(mutex_);
    send_job = send_job_;
  }
  if (timer_) {
    timer_->stop();
  }
  if (socket_) {
    socket_->close();
  }
  if (send_job && send_job->is_running()) {
    send_job->cancel();
  }
}

std::pair<BridgeDiscoveryResultList, std::string> BridgeDiscoveryUpnpTask::parse_responses(const std::string& text) {
  BridgeDiscoveryResultList matched;
  size_t position = 0;
  while (const auto match = SsdpReplyMatcher::find_first_form(text, position)) {
    const std::string id = match->has_bridge_id ? BridgeDiscoveryMethodUtil::to_upper(match->bridge_id)
                                                : BridgeDiscoveryMethodUtil::get_unique_id_from_mac(match->mac_suffix);
    matched.push_back(std::make_shared<BridgeDiscoveryResult>(id, match->ip, match->api_version, ""));
    position = match->end;
  }
  while (const auto match = SsdpReplyMatcher::find_second_form(text, position)) {
    matched.push_back(std::make_shared<BridgeDiscoveryResult>(match->bridge_id, match->ip, match->api_version, ""));
    position = match->end;
  }
  return {matched, text.substr(position)};
}

size_t BridgeDiscoveryUpnpTask::pending_reply_size() const {
  std::lock_guard lock(mutex_);
  return reply_text_.size();
}

BridgeDiscoveryResultList BridgeDiscoveryUpnpTask::get_results() const { return found_.get_results(); }

}  // namespace discovery

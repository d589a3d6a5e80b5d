#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "domains/broadcasts/broadcast_store.hpp"
#include "domains/broadcasts/channel_sender.hpp"
#include "identity/auth_context.hpp"
#include "jobs/job_runner.hpp"
#include "services/audit_log.hpp"

namespace quorvia {

class SegmentService;
class TemplateService;

struct BroadcastFilters {
  std::string status, audience_type, search;
};

// Broadcasts and their lifecycle. The server resolves the audience, applies eligibility and
// consent, hands eligible messages to the channel sender and counts the outcomes from the
// recipient rows.
class BroadcastService {
 public:
  BroadcastService(storage::BroadcastStore& store, AuditLog& audit, SegmentService& segments,
                   TemplateService& templates, ChannelSender& sender)
      : store_(store), audit_(audit), segments_(segments), templates_(templates), sender_(sender) {}

  nlohmann::json list(const AuthContext& caller, const BroadcastFilters& filters);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> create(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);
  result<nlohmann::json> prepare(const AuthContext& caller, const std::string& id,
                                 const nlohmann::json& body);
  result<nlohmann::json> recipients(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> start_send(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> complete_send(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> schedule(const AuthContext& caller, const std::string& id,
                                  const nlohmann::json& body);
  // action: "pause", "resume" or "cancel".
  result<nlohmann::json> transition(const AuthContext& caller, const std::string& id,
                                    const std::string& action);
  status remove(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> duplicate(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> record_consent(const AuthContext& caller, const nlohmann::json& body);

  // Cloud template sends are queued here as "broadcast.dispatch" jobs; without a runner they
  // are dispatched inside the request.
  void use_jobs(jobs::JobRunner& runner) { jobs_ = &runner; }
  // The queued dispatch of one sending broadcast. While the workspace's broadcast dispatch is
  // frozen the job waits without spending an attempt.
  jobs::Outcome dispatch_job(const jobs::Job& job);

  // For the demo seed: resolve, queue and dispatch as the endpoints would, without a caller.
  storage::BroadcastStore& store() { return store_; }
  status resolve(storage::BroadcastRow& row);
  // Hands queued messages to the sender (at most limit of them; -1: all) and settles the
  // status once none is left queued.
  void dispatch(storage::BroadcastRow& row, const std::optional<std::string>& actor,
                std::int64_t limit = -1);

 private:
  nlohmann::json full(const storage::BroadcastRow& row);
  status read(const AuthContext& caller, const nlohmann::json& body, storage::BroadcastRow& row,
              bool partial);
  void event(const storage::BroadcastRow& row, const std::string& name,
             std::optional<std::string> detail, const std::optional<std::string>& actor);
  void audit(const AuthContext& caller, const storage::BroadcastRow& row, const std::string& verb,
             const std::string& summary, const std::string& before_status = "",
             const std::string& severity = "info");
  bool sending_allowed(const std::string& organization_id);
  // Hands a sending cloud template broadcast to the worker (or dispatches it now).
  void queue_dispatch(storage::BroadcastRow& row, const std::optional<std::string>& actor);
  // Queued dispatch jobs of the broadcast are cancelled: a pause or cancel stops them.
  void cancel_dispatch_jobs(const storage::BroadcastRow& row);

  storage::BroadcastStore& store_;
  AuditLog& audit_;
  SegmentService& segments_;
  TemplateService& templates_;
  ChannelSender& sender_;
  jobs::JobRunner* jobs_ = nullptr;
};

std::string masked_phone(const std::string& phone);

}  // namespace quorvia

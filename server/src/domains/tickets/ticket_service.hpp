/*
 * Declares the ticket operations offered to an authenticated caller, with the validators and JSON
 * shapes that go with them. Each public operation takes the caller's AuthContext and answers a
 * result, so a refusal comes back as an error value. The service only refers to its store and
 * audit log, so both must outlive it.
 */
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "core/result.hpp"
#include "domains/tickets/ticket_store.hpp"
#include "services/audit_log.hpp"
#include "identity/auth_context.hpp"
#include "services/paging.hpp"

namespace quorvia {

// An empty field stands for no filter: read_filters skips its validation and the store's query
// matches any value for it.
struct TicketFilters {
  std::string status, priority, category, assigned_membership_id, customer_id, search;
};

// Tickets of the caller's workspace. Every applied write bumps the version, adds a timeline
// event and records an audit event in the write's transaction.
class TicketService {
 public:
  TicketService(storage::TicketStore& store, AuditLog& audit) : store_(store), audit_(audit) {}

  result<nlohmann::json> list(const AuthContext& caller, const TicketFilters& filters,
                              const PageRequest& page);
  result<nlohmann::json> get(const AuthContext& caller, const std::string& id);
  result<nlohmann::json> create(const AuthContext& caller, const nlohmann::json& body);
  result<nlohmann::json> update(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);
  result<nlohmann::json> assign(const AuthContext& caller, const std::string& id,
                                const nlohmann::json& body);
  result<nlohmann::json> set_status(const AuthContext& caller, const std::string& id,
                                    const nlohmann::json& body);
  result<nlohmann::json> add_note(const AuthContext& caller, const std::string& id,
                                  const nlohmann::json& body);

 private:
  nlohmann::json full(storage::TicketRow row);

  storage::TicketStore& store_;
  AuditLog& audit_;
};

bool valid_ticket_status(const std::string& s);
bool valid_ticket_priority(const std::string& s);
bool valid_ticket_category(const std::string& s);
// The statuses a ticket may move to from `from`.
const std::vector<std::string>& next_ticket_statuses(const std::string& from);
nlohmann::json ticket_summary_wire(const storage::TicketRow& row);
// A row fresh from TicketStore::find or list has empty notes and timeline; load_details has to run
// first to fill them.
nlohmann::json ticket_full_wire(const storage::TicketRow& row);

}  // namespace quorvia

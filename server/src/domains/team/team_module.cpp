#include "domains/team/team.hpp"
#include "domains/team/team_store.hpp"

namespace quorvia::domains {

namespace {

using Json = nlohmann::json;

Json member_wire(const storage::TeamMemberRow& t) {
  return {{"membership_id", t.membership_id},
          {"first_name", t.first_name},
          {"last_name", t.last_name},
          {"display_name", t.display_name},
          {"email", t.email},
          {"role_id", t.role_id},
          {"status", t.status},
          {"joined_at", t.joined_at}};
}

class TeamModule : public Module {
 public:
  const char* name() const override { return "team"; }

  status start(Platform& p) override {
    store_ = std::make_unique<storage::TeamStore>(p.db);
    return ok();
  }

  void routes(http::Router& r) override {
    r.get("/api/v1/team", http::needs("team.view"), [this](const http::Call& c) {
      Json out = Json::array();
      for (const auto& t : store_->team(c.auth->organization_id)) out.push_back(member_wire(t));
      return http::reply(out);
    });
  }

 private:
  std::unique_ptr<storage::TeamStore> store_;
};

}  // namespace

std::unique_ptr<Module> team_module() { return std::make_unique<TeamModule>(); }

}  // namespace quorvia::domains

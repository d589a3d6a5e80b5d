/*
 * Exposes team members, invitations and roles over HTTP and builds the service behind them. start
 * looks up the published identity store, creates the team store and hands both to the service;
 * routes then registers handlers that capture the service by reference, so start must have
 * succeeded first and the module must outlive the router's use of it. Each handler passes the
 * request parts to one service method and turns its result into a reply.
 */
#include "domains/team/team.hpp"
#include "domains/team/team_service.hpp"
#include "domains/team/team_store.hpp"

namespace quorvia::domains {

namespace {

using http::Call;
using http::needs;
using http::Reply;
using http::reply;

// The permission named on each route is the first gate; rules that depend on the target, such as
// one's own role or the last owner, are left to the service. update_member is one case where the
// service adds a permission check, since a profile edit may also carry a role.
void add_member_routes(http::Router& r, TeamService& s) {
  r.get("/api/v1/team", needs("team.view"),
        [&s](const Call& c) -> result<Reply> { return Reply::json(s.members(*c.auth)); });
  r.patch(R"(/api/v1/team/([^/]+))", needs("team.edit").with_body(),
          [&s](const Call& c) { return reply(s.update_member(*c.auth, c.path_param(1), c.body)); });
  r.post(R"(/api/v1/team/([^/]+)/role)", needs("team.change_role").with_body(),
         [&s](const Call& c) { return reply(s.change_role(*c.auth, c.path_param(1), c.body)); });
  r.post(R"(/api/v1/team/([^/]+)/suspend)", needs("team.suspend").with_body(),
         [&s](const Call& c) { return reply(s.suspend(*c.auth, c.path_param(1))); });
  r.post(R"(/api/v1/team/([^/]+)/reactivate)", needs("team.suspend").with_body(),
         [&s](const Call& c) { return reply(s.reactivate(*c.auth, c.path_param(1))); });
  r.post(R"(/api/v1/team/([^/]+)/deactivate)", needs("team.deactivate").with_body(),
         [&s](const Call& c) { return reply(s.deactivate(*c.auth, c.path_param(1), c.body)); });
  r.post(R"(/api/v1/team/([^/]+)/transfer-assignments)",
         needs("team.transfer_assignments").with_body(),
         [&s](const Call& c) { return reply(s.transfer(*c.auth, c.path_param(1), c.body)); });
}

void add_invitation_routes(http::Router& r, TeamService& s) {
  // Declared before the member routes' patterns could claim "invitations" as an id.
  r.get("/api/v1/team/invitations", needs("team.view"),
        [&s](const Call& c) -> result<Reply> { return Reply::json(s.invitations(*c.auth)); });
  r.post("/api/v1/team/invitations", needs("team.invite").with_body(),
         [&s](const Call& c) { return reply(s.invite(*c.auth, c.body), 201); });
  // Nobody needs to be signed in for the preview and accept routes, so their handlers pass just
  // the body and leave c.auth alone; the token in the body stands for the right to use the
  // invitation.
  r.post("/api/v1/team/invitations/preview", http::open_route().with_body(),
         [&s](const Call& c) { return reply(s.preview(c.body)); });
  r.post("/api/v1/team/invitations/accept", http::open_route().with_body(),
         [&s](const Call& c) { return reply(s.accept(c.body), 201); });
  r.post(R"(/api/v1/team/invitations/([^/]+)/resend)", needs("team.invite").with_body(),
         [&s](const Call& c) { return reply(s.resend(*c.auth, c.path_param(1))); });
  r.post(R"(/api/v1/team/invitations/([^/]+)/cancel)", needs("team.invite").with_body(),
         [&s](const Call& c) { return reply(s.cancel(*c.auth, c.path_param(1))); });
}

void add_role_routes(http::Router& r, TeamService& s) {
  // Every member may read the workspace's roles that team screens name; roles.view or
  // team.view is checked by the service.
  r.get("/api/v1/roles", http::signed_in(),
        [&s](const Call& c) { return reply(s.roles(*c.auth)); });
  r.post("/api/v1/roles", needs("roles.create").with_body(),
         [&s](const Call& c) { return reply(s.create_role(*c.auth, c.body), 201); });
  r.patch(R"(/api/v1/roles/([^/]+))", needs("roles.edit").with_body(),
          [&s](const Call& c) { return reply(s.update_role(*c.auth, c.path_param(1), c.body)); });
  // Replaces the whole permission list, so keys left out of the body are removed.
  r.put(R"(/api/v1/roles/([^/]+)/permissions)", needs("roles.manage_permissions").with_body(),
        [&s](const Call& c) { return reply(s.set_permissions(*c.auth, c.path_param(1), c.body)); });
  r.post(R"(/api/v1/roles/([^/]+)/duplicate)", needs("roles.create").with_body(),
         [&s](const Call& c) { return reply(s.duplicate_role(*c.auth, c.path_param(1)), 201); });
  r.post(R"(/api/v1/roles/([^/]+)/default)", needs("roles.edit").with_body(),
         [&s](const Call& c) { return reply(s.set_default(*c.auth, c.path_param(1))); });
  // Success has no JSON to return, so the status is unpacked by hand instead of going through
  // reply.
  r.del(R"(/api/v1/roles/([^/]+))", needs("roles.delete"), [&s](const Call& c) -> result<Reply> {
    auto st = s.delete_role(*c.auth, c.path_param(1));
    if (!st) return st.error();
    return Reply::empty();
  });
}

class TeamModule : public Module {
 public:
  const char* name() const override { return "team"; }
  std::vector<storage::Migration> migrations() const override { return team_migrations(); }

  status start(Platform& p) override {
    // The module that publishes Identity has to start earlier; if the lookup finds none, start
    // fails instead of building a service with no users or sessions behind it.
    auto* identity = p.registry.find<Identity>();
    if (!identity) return make_error(ErrorKind::internal, "team: no identity published");
    store_ = std::make_unique<storage::TeamStore>(p.db);
    service_ = std::make_unique<TeamService>(*store_, p.db, p.audit, identity->store, p.workspaces);
    return ok();
  }

  void routes(http::Router& r) override {
    add_invitation_routes(r, *service_);
    add_member_routes(r, *service_);
    add_role_routes(r, *service_);
  }

 private:
  std::unique_ptr<storage::TeamStore> store_;
  // Declared after store_, on which it is built, so it is destroyed first.
  std::unique_ptr<TeamService> service_;
};

}  // namespace

std::unique_ptr<Module> team_module() { return std::make_unique<TeamModule>(); }

}  // namespace quorvia::domains

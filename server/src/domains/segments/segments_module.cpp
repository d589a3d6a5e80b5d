/*
 * Wires segment storage, rules and HTTP endpoints into the server as one module. start builds the
 * store on the platform database, builds the service on that store and publishes the service in
 * the registry, so it has to run before seed or routes, which dereference those pointers. Requests
 * go from a route's permission check to the service, whose result becomes a Reply; seeding
 * bypasses the service and writes rows straight to the store.
 */
#include "domains/segments/segments_module.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "domains/segments/segment_service.hpp"

namespace quorvia::domains {

namespace {

using Json = nlohmann::json;
using http::Call;
using http::needs;
using http::Reply;

// Passes a service error through unchanged, or moves the JSON into a reply; create passes 201 in
// place of the default 200.
result<Reply> reply(result<Json> out, int status = 200) {
  if (!out) return out.error();
  return Reply::json(std::move(*out), status);
}

class SegmentsModule : public Module {
 public:
  const char* name() const override { return "segments"; }

  std::vector<storage::Migration> migrations() const override {
    return {{12, "segments", R"SQL(
CREATE TABLE segments (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', rules TEXT NOT NULL DEFAULT '[]',
  created_by_user_id TEXT, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX segments_org ON segments(organization_id, updated_at DESC);
)SQL"}};
  }

  status start(Platform& p) override {
    store_ = std::make_unique<SegmentStore>(p.db);
    service_ = std::make_unique<SegmentService>(*store_, p.audit);
    p.registry.provide(*service_);
    return ok();
  }

  // "segments": [{name, description, rules, days_ago}]; demo rules may match nobody yet.
  status seed(Platform&, SeedWorkspace& ws) override {
    for (const auto& s : ws.data.value("segments", Json::array())) {
      SegmentRow row;
      row.name = s.value("name", "");
      row.description = s.value("description", "");
      auto rules = read_rules(s.value("rules", Json::array()));
      // The first entry with bad rules or no name stops the seeding; entries before it have
      // already been inserted.
      if (!rules || row.name.empty()) {
        return make_error(ErrorKind::bad_request, "demo segment needs a name and valid rules");
      }
      row.rules = *rules;
      row.id = crypto::new_id();
      row.organization_id = ws.organization_id;
      // The LL suffix makes the product 64-bit: 30 days is 2,592,000,000 ms, past the range of a
      // 32-bit int. A missing days_ago counts as 1.
      row.created_at = row.updated_at = iso8601(now_ms() - s.value("days_ago", 1) * 86'400'000LL);
      store_->insert(row);
    }
    return ok();
  }

  void routes(http::Router& r) override {
    auto& s = *service_;
    r.get("/api/v1/segments", needs("segments.view"),
          [&s](const Call& c) -> result<Reply> { return Reply::json(s.list(*c.auth)); });
    r.get(R"(/api/v1/segments/([^/]+))", needs("segments.view"),
          [&s](const Call& c) { return reply(s.get(*c.auth, c.path_param(1))); });
    r.post("/api/v1/segments", needs("segments.create").with_body(),
           [&s](const Call& c) { return reply(s.create(*c.auth, c.body), 201); });
    r.patch(R"(/api/v1/segments/([^/]+))", needs("segments.edit").with_body(),
            [&s](const Call& c) { return reply(s.update(*c.auth, c.path_param(1), c.body)); });
    r.del(R"(/api/v1/segments/([^/]+))", needs("segments.delete"),
          [&s](const Call& c) -> result<Reply> {
            auto st = s.remove(*c.auth, c.path_param(1));
            if (!st) return st.error();
            return Reply::empty();
          });
  }

 private:
  std::unique_ptr<SegmentStore> store_;
  // Built on *store_ and declared after it, so it is destroyed first.
  std::unique_ptr<SegmentService> service_;
};

}  // namespace

std::unique_ptr<Module> segments_module() { return std::make_unique<SegmentsModule>(); }

}  // namespace quorvia::domains

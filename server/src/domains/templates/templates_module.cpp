/*
 * Wires message templates into the application: it supplies the table's migration, builds the
 * store and service, loads demo templates and registers the HTTP routes. start() has to run before
 * seed() and routes(), since both dereference objects it creates. Requests go from a route through
 * the service and come back through reply(), whereas seeding writes to the store directly.
 */
#include "domains/templates/templates_module.hpp"
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "domains/module.hpp"
#include "domains/templates/template_service.hpp"

namespace quorvia::domains {

namespace {

using Json = nlohmann::json;
using http::Call;
using http::needs;
using http::Reply;

class TemplatesModule : public Module {
 public:
  const char* name() const override { return "templates"; }

  std::vector<storage::Migration> migrations() const override {
    return {{11, "message_templates", R"SQL(
CREATE TABLE message_templates (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL, body TEXT NOT NULL, variables TEXT NOT NULL DEFAULT '[]',
  category TEXT NOT NULL, language TEXT NOT NULL, status TEXT NOT NULL,
  is_archived INTEGER NOT NULL DEFAULT 0, created_by_user_id TEXT,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX message_templates_org ON message_templates(organization_id, updated_at DESC);
)SQL"}};
  }

  // The service keeps a reference to the store, so the store is built first. Providing the service
  // to the registry lets other modules reach it.
  status start(Platform& p) override {
    store_ = std::make_unique<storage::TemplateStore>(p.db);
    service_ = std::make_unique<TemplateService>(*store_, p.audit);
    p.registry.provide(*service_);
    return ok();
  }

  // "templates": [{name, body, variables, category, language, status, archived, days_ago}]
  status seed(Platform&, SeedWorkspace& ws) override {
    auto list = ws.data.find("templates");
    // A workspace without a templates list is valid and simply gets none.
    if (list == ws.data.end()) return ok();
    for (const auto& t : *list) {
      storage::TemplateRow row;
      // Demo entries pass the same full check as a template body, with partial off; the first one
      // refused ends the seeding with its message.
      if (auto st = read_template(t, row, false); !st) {
        return make_error(ErrorKind::bad_request, "demo template: " + st.error().message);
      }
      row.id = crypto::new_id();
      row.organization_id = ws.organization_id;
      row.is_archived = t.value("archived", false);
      // Both timestamps are set back by whole days: days_ago 3 subtracts 259,200,000 ms. The LL
      // suffix makes the product 64-bit, as 25 days would already overflow a 32-bit int.
      row.created_at = row.updated_at = iso8601(now_ms() - t.value("days_ago", 1) * 86'400'000LL);
      store_->insert(row);
    }
    return ok();
  }

  void routes(http::Router& r) override {
    // Handlers capture this reference, not a copy, so the service must live as long as the router
    // can call them.
    auto& s = *service_;
    r.get("/api/v1/templates", needs("templates.view"), [&s](const Call& c) -> result<Reply> {
      auto archived = c.query_flag("include_archived");
      if (!archived) return archived.error();
      return Reply::json(s.list(*c.auth, *archived));
    });
    r.get(R"(/api/v1/templates/([^/]+))", needs("templates.view"),
          [&s](const Call& c) -> result<Reply> { return reply(s.get(*c.auth, c.path_param(1))); });
    r.post("/api/v1/templates", needs("templates.create").with_body(),
           [&s](const Call& c) -> result<Reply> { return reply(s.create(*c.auth, c.body), 201); });
    r.patch(R"(/api/v1/templates/([^/]+))", needs("templates.edit").with_body(),
            [&s](const Call& c) -> result<Reply> {
              return reply(s.update(*c.auth, c.path_param(1), c.body));
            });
    // One loop registers both routes; archived is captured by value, so each handler keeps its own
    // flag after the loop ends.
    for (bool archived : {true, false}) {
      r.post(archived ? R"(/api/v1/templates/([^/]+)/archive)"
                      : R"(/api/v1/templates/([^/]+)/restore)",
             needs("templates.archive").with_body(), [&s, archived](const Call& c) {
               return reply(s.set_archived(*c.auth, c.path_param(1), archived));
             });
    }
    r.post(R"(/api/v1/templates/([^/]+)/duplicate)", needs("templates.create").with_body(),
           [&s](const Call& c) { return reply(s.duplicate(*c.auth, c.path_param(1)), 201); });
  }

 private:
  // Turns a service result into a response: errors pass through unchanged, and the status applies
  // to success only, such as 201 for creation.
  static result<Reply> reply(result<Json> out, int status = 200) {
    if (!out) return out.error();
    return Reply::json(std::move(*out), status);
  }

  // Declared before service_ so that it is destroyed after it, because the service refers to the
  // store.
  std::unique_ptr<storage::TemplateStore> store_;
  std::unique_ptr<TemplateService> service_;
};

}  // namespace

std::unique_ptr<Module> templates_module() { return std::make_unique<TemplatesModule>(); }

}  // namespace quorvia::domains

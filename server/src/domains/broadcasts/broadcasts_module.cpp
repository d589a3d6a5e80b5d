/*
 * Plugs broadcasts into the server: it supplies their tables, builds the store, the simulated
 * sender and the service, maps HTTP calls to that service and fills demo workspaces. start has to
 * run before routes and seed, because both use the objects it creates. A request passes a
 * permission key and, for the list, a check of its filters before the service answers; the result
 * or error then becomes the reply. Seeding runs the same service through resolve and dispatch,
 * then moves the stored times into the past.
 */
#include "domains/broadcasts/broadcasts_module.hpp"

#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "domains/broadcasts/broadcast_service.hpp"
#include "domains/common/engagement_text.hpp"
#include "domains/segments/audience.hpp"
#include "domains/segments/segment_service.hpp"
#include "domains/templates/template_service.hpp"
#include "jobs/job_runner.hpp"

namespace quorvia::domains {

namespace {

using Json = nlohmann::json;
using http::Call;
using http::needs;
using http::Reply;

// Turns a service result into an HTTP reply. The status argument applies to success alone, so a
// failed create keeps its own error instead of answering 201.
result<Reply> reply(result<Json> out, int status = 200) {
  if (!out) return out.error();
  return Reply::json(std::move(*out), status);
}

// Shared by the list filter and the demo seed. A new status has to be added here too, or both will
// refuse it.
bool known_status(const std::string& s) {
  for (const char* k : {"draft", "ready", "scheduled", "sending", "paused", "completed",
                        "requires_attention", "cancelled", "failed"}) {
    if (s == k) return true;
  }
  return false;
}

AppError bad_seed(const std::string& what) {
  return make_error(ErrorKind::bad_request, "demo broadcast: " + what);
}

class BroadcastsModule : public Module {
 public:
  const char* name() const override { return "broadcasts"; }

  // Recipients and events are declared to go with their broadcast, and consents with their
  // customer. segment_id, template_id and the provider ids have no foreign key, so the schema does
  // not stop a broadcast from naming something that has since been deleted. Recipients carry a
  // position because their ids give no order. The consent key leaves out the organization: one row
  // for each customer and purpose.
  std::vector<storage::Migration> migrations() const override {
    return {{13, "broadcasts", R"SQL(
CREATE TABLE broadcasts (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', delivery_mode TEXT NOT NULL,
  purpose TEXT NOT NULL, audience_type TEXT NOT NULL, segment_id TEXT, template_id TEXT,
  whatsapp_connection_id TEXT, provider_template_id TEXT, media_asset_id TEXT,
  message_body TEXT NOT NULL, variable_mappings TEXT NOT NULL DEFAULT '{}',
  provider_template_snapshot TEXT, selected_customer_ids TEXT NOT NULL DEFAULT '[]',
  status TEXT NOT NULL, scheduled_at TEXT, started_at TEXT, completed_at TEXT,
  failure_reason TEXT, created_by_user_id TEXT, created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL);
CREATE INDEX broadcasts_org ON broadcasts(organization_id, created_at DESC);
CREATE TABLE broadcast_recipients (
  id TEXT PRIMARY KEY, broadcast_id TEXT NOT NULL REFERENCES broadcasts(id) ON DELETE CASCADE,
  organization_id TEXT NOT NULL, customer_id TEXT NOT NULL, position INTEGER NOT NULL,
  status TEXT NOT NULL, eligibility_status TEXT NOT NULL, ineligibility_reason TEXT,
  masked_recipient TEXT NOT NULL, consent_status_snapshot TEXT NOT NULL,
  provider_message_id TEXT, attempt_count INTEGER NOT NULL DEFAULT 0, last_error_code TEXT,
  last_error_summary TEXT);
CREATE INDEX broadcast_recipients_broadcast ON broadcast_recipients(broadcast_id, position);
CREATE INDEX broadcast_recipients_org ON broadcast_recipients(organization_id, broadcast_id);
CREATE TABLE broadcast_events (
  id TEXT PRIMARY KEY, broadcast_id TEXT NOT NULL REFERENCES broadcasts(id) ON DELETE CASCADE,
  event TEXT NOT NULL, detail TEXT, actor_user_id TEXT, created_at TEXT NOT NULL);
CREATE INDEX broadcast_events_broadcast ON broadcast_events(broadcast_id, created_at DESC);
CREATE TABLE customer_consents (
  organization_id TEXT NOT NULL, customer_id TEXT NOT NULL REFERENCES customers(id)
  ON DELETE CASCADE, purpose TEXT NOT NULL, status TEXT NOT NULL, source TEXT NOT NULL,
  updated_at TEXT NOT NULL, PRIMARY KEY (customer_id, purpose));
CREATE INDEX customer_consents_org ON customer_consents(organization_id, purpose);
)SQL"}};
  }

  // Looks up the two services this module depends on and fails if either is not yet registered, so
  // the module order matters. The job runner is optional: without one, start simply registers no
  // dispatch handler.
  status start(Platform& p) override {
    auto* segments = p.registry.find<SegmentService>();
    auto* templates = p.registry.find<TemplateService>();
    if (!segments || !templates) {
      return make_error(ErrorKind::internal, "broadcasts start after segments and templates");
    }
    // The store and the sender come first because the service is built from both.
    store_ = std::make_unique<storage::BroadcastStore>(p.db);
    sender_ = std::make_unique<ChannelSimulator>();
    service_ =
        std::make_unique<BroadcastService>(*store_, p.audit, *segments, *templates, *sender_);
    segments_ = segments;
    templates_ = templates;
    // Registered once it is fully built, so other modules can look the service up.
    p.registry.provide(*service_);
    if (auto* runner = p.registry.find<jobs::JobRunner>()) add_dispatch_job(*runner);
    return ok();
  }

  // Consents are written before the broadcasts, so they are already stored when seed_one resolves
  // an audience. The customers are loaded once and shared by all the broadcasts of the workspace.
  // The first bad entry ends the seed with its error.
  status seed(Platform&, SeedWorkspace& ws) override {
    auto audience = storage::load_audience(p_db(), ws.organization_id);
    if (auto c = ws.data.find("consent_pattern"); c != ws.data.end())
      seed_consents(*c, ws, audience);
    for (const auto& b : ws.data.value("broadcasts", Json::array())) {
      if (auto st = seed_one(b, ws, audience); !st) return st;
    }
    return ok();
  }

  // Connects both directions: the service gets the runner to queue work on, and the runner gets
  // the handler for "broadcast.dispatch". The handler captures this, so the module must live for
  // as long as the runner can start jobs.
  void add_dispatch_job(jobs::JobRunner& runner) {
    service_->use_jobs(runner);
    runner.handle("broadcast.dispatch",
                  [this](const jobs::Job& job) { return service_->dispatch_job(job); });
  }

  void routes(http::Router& r) override {
    // The handlers keep this reference, so the service must exist before routes runs and must
    // outlive the router.
    auto& s = *service_;
    r.get("/api/v1/broadcasts", needs("broadcasts.view"), [&s](const Call& c) -> result<Reply> {
      BroadcastFilters f{c.filter("status"), c.filter("audience_type"), c.query("search")};
      // An empty filter skips its check. An unknown value is answered with an error naming the
      // field, where an empty list could be mistaken for no matches.
      if (!f.status.empty() && !known_status(f.status)) {
        return make_error(ErrorKind::invalid, "Unknown status.", "status");
      }
      if (!f.audience_type.empty() && f.audience_type != "all_customers" &&
          f.audience_type != "segment" && f.audience_type != "selected_customers") {
        return make_error(ErrorKind::invalid, "Unknown audience_type.", "audience_type");
      }
      if (f.search.size() > 200) {
        return make_error(ErrorKind::invalid, "search must be at most 200 characters.", "search");
      }
      return Reply::json(s.list(*c.auth, f));
    });
    // The group matches one path segment without a slash and is read back as path_param(1). The
    // longer routes below append to this pattern, so the id stays group 1 in them as well.
    const std::string one = R"(/api/v1/broadcasts/([^/]+))";
    r.get(one, needs("broadcasts.view"),
          [&s](const Call& c) { return reply(s.get(*c.auth, c.path_param(1))); });
    r.post("/api/v1/broadcasts", needs("broadcasts.create").with_body(),
           [&s](const Call& c) { return reply(s.create(*c.auth, c.body), 201); });
    r.patch(one, needs("broadcasts.edit").with_body(),
            [&s](const Call& c) { return reply(s.update(*c.auth, c.path_param(1), c.body)); });
    r.post(one + "/prepare", needs("broadcasts.send").with_body(),
           [&s](const Call& c) { return reply(s.prepare(*c.auth, c.path_param(1), c.body)); });
    r.get(one + "/recipients", needs("broadcasts.view"),
          [&s](const Call& c) { return reply(s.recipients(*c.auth, c.path_param(1))); });
    r.post(one + "/send", needs("broadcasts.send").with_body(),
           [&s](const Call& c) { return reply(s.start_send(*c.auth, c.path_param(1))); });
    r.post(one + "/complete-send", needs("broadcasts.send").with_body(),
           [&s](const Call& c) { return reply(s.complete_send(*c.auth, c.path_param(1))); });
    r.post(one + "/schedule", needs("broadcasts.schedule").with_body(),
           [&s](const Call& c) { return reply(s.schedule(*c.auth, c.path_param(1), c.body)); });
    // Pause and resume share one permission, while cancel has its own. The lambda copies the
    // action pointer, which stays valid after the loop because it points to a string literal.
    for (const char* action : {"pause", "resume", "cancel"}) {
      std::string key = std::string(action) == "cancel" ? "broadcasts.cancel" : "broadcasts.pause";
      r.post(one + "/" + action, needs(key).with_body(), [&s, action](const Call& c) {
        return reply(s.transition(*c.auth, c.path_param(1), action));
      });
    }
    r.post(one + "/duplicate", needs("broadcasts.create").with_body(),
           [&s](const Call& c) { return reply(s.duplicate(*c.auth, c.path_param(1)), 201); });
    r.del(one, needs("broadcasts.delete"), [&s](const Call& c) -> result<Reply> {
      auto st = s.remove(*c.auth, c.path_param(1));
      if (!st) return st.error();
      return Reply::empty();
    });
    r.put("/api/v1/whatsapp/consents", needs("broadcasts.create").with_body(),
          [&s](const Call& c) { return reply(s.record_consent(*c.auth, c.body)); });
  }

 private:
  storage::Db& p_db() { return store_->db(); }

  // {"opted_out_every": n, "no_consent_every": m}: over the customers in creation order, every
  // n-th has opted out, every m-th gave no consent, the others opted in (both purposes).
  void seed_consents(const Json& c, SeedWorkspace& ws,
                     const std::vector<storage::AudienceMember>& audience) {
    // A missing or zero interval switches that group off, and the tests for > 0 also keep the
    // remainder from dividing by zero.
    std::int64_t out_every = c.value("opted_out_every", 0);
    std::int64_t none_every = c.value("no_consent_every", 0);
    std::string at = now_iso();
    for (std::size_t i = 0; i < audience.size(); ++i) {
      // Counting starts at 1, so that "every 3rd" means the third customer and not the first.
      auto k = static_cast<std::int64_t>(i) + 1;
      // No consent is stored as no row at all, and it is tested first, so it wins where both
      // intervals meet. With opted_out_every 3 and no_consent_every 4, customers 3, 6 and 9 have
      // opted out, 4, 8 and 12 get no row, and the others opt in.
      if (none_every > 0 && k % none_every == 0) continue;
      std::string st = out_every > 0 && k % out_every == 0 ? "opted_out" : "opted_in";
      for (const char* purpose : {"marketing", "utility"}) {
        store_->set_consent(ws.organization_id, audience[i].id, purpose, st, "demo_import", at);
      }
    }
  }

  // Builds one demo broadcast and brings it to the status the seed data asks for. The row is
  // inserted as a draft, resolved, taken through the steps of its target status, and then written
  // again with its final status and times. From the insert on, row is the working copy, and update
  // stores what the branches changed in it.
  status seed_one(const Json& b, SeedWorkspace& ws,
                  const std::vector<storage::AudienceMember>& audience) {
    storage::BroadcastRow row;
    row.id = crypto::new_id();
    row.organization_id = ws.organization_id;
    row.name = b.value("name", "");
    row.description = b.value("description", "");
    row.purpose = b.value("purpose", "marketing");
    row.message_body = b.value("message_body", "");
    std::string status = b.value("status", "draft");
    // Checked before anything is written, so an incomplete entry leaves no broadcast behind.
    if (row.name.empty() || row.message_body.empty() || !known_status(status)) {
      return bad_seed("needs name, message_body and a known status");
    }
    // The audience takes three forms: an object with "segment", another object with "first" or
    // "customers", or anything else, which keeps the default of all customers.
    const Json aud = b.value("audience", Json("all_customers"));
    if (aud.is_object() && aud.contains("segment")) {
      row.audience_type = "segment";
      for (const auto& s : segments_->store().list(ws.organization_id)) {
        // Segments are matched by name. The loop runs to the end, so among segments of the same
        // name the last one listed is used.
        if (s.name == aud.value("segment", "")) row.segment_id = s.id;
      }
      if (!row.segment_id) return bad_seed("unknown segment in " + row.name);
    } else if (aud.is_object()) {
      row.audience_type = "selected_customers";
      std::vector<std::string> ids;
      // Named customers count toward "first". With first 2 and one named customer in fifth place,
      // the first two and the fifth are chosen, three in all; if the named one stands first, the
      // total is two.
      auto first = aud.value("first", std::int64_t{0});
      for (const auto& m : audience) {
        bool named = false;
        for (const auto& n : aud.value("customers", Json::array()))
          named = named || n == m.display_name;
        if (named || static_cast<std::int64_t>(ids.size()) < first) ids.push_back(m.id);
      }
      // An empty choice is refused, since a broadcast to selected customers with nobody selected
      // would show nothing.
      if (ids.empty()) return bad_seed("no customers selected in " + row.name);
      row.selected_customer_ids = Json(ids).dump();
    }
    // The template is optional. Unlike an unknown segment, an unknown template name does not stop
    // the seed: template_id just stays empty.
    if (auto t = b.find("template"); t != b.end()) {
      for (const auto& tpl : templates_store_list(ws.organization_id)) {
        if (tpl.name == *t) row.template_id = tpl.id;
      }
    }
    // An unknown or missing creator leaves the field empty, and the "created" event below then has
    // no actor either.
    if (auto m = ws.members.find(b.value("created_by", "")); m != ws.members.end()) {
      row.created_by_user_id = m->second.user_id;
    }
    // The LL suffix makes the product 64-bit. In a 32-bit int, 25 days of milliseconds
    // (2,160,000,000) would already overflow.
    std::int64_t created = now_ms() - b.value("days_ago", 1) * 86'400'000LL;
    row.created_at = row.updated_at = iso8601(created);
    store_->insert(row);
    service_->resolve(row);  // every seeded audience is re-read as the endpoints would
    // One hour after creation. This single time serves as start, completion, last update and the
    // time of later events, so the history of a demo broadcast reads in order.
    std::string at = iso8601(created + 3'600'000LL);
    // Drafts and scheduled broadcasts drop whatever resolve stored for them, while a ready one
    // keeps its recipients.
    if (status == "draft") {
      store_->replace_recipients(row.id, row.organization_id, {});
    } else if (status == "ready") {
      row.status = "ready";
    } else if (status == "scheduled") {
      row.status = "scheduled";
      store_->replace_recipients(row.id, row.organization_id, {});
      row.scheduled_at = iso8601(now_ms() + b.value("scheduled_in_days", 2) * 86'400'000LL);
    } else {
      // Recipients must be queued before the branches below count, dispatch or cancel them.
      store_->move_recipients(row.id, "pending", "queued");
      row.status = "sending";
      row.started_at = at;
      if (status == "sending" || status == "paused") {
        // Half the queue is passed as the limit, rounded down: 7 queued recipients give 3. This
        // leaves a broadcast that has visibly begun but not ended.
        auto queued = store_->counts(row.id).queued;
        service_->dispatch(row, std::nullopt, queued / 2);
        // Set after dispatch, because dispatch can change the status of the row it is given.
        row.status = status;
      } else if (status == "cancelled") {
        store_->move_recipients(row.id, "queued", "cancelled");
        row.status = "cancelled";
        row.completed_at = at;
      } else {
        // No limit is passed here, and dispatch leaves the status it arrived at in row.status.
        service_->dispatch(row, std::nullopt);
        // The final status comes from the simulated outcomes and is not forced. If the seed data
        // expects another one, the seed fails, so that status and recipient counts cannot
        // disagree.
        if (row.status != status) {
          return bad_seed(row.name + " settles as " + row.status + ", not " + status);
        }
        // A broadcast that requires attention is not finished, so it gets no completion time.
        row.completed_at =
            row.status == "requires_attention" ? std::nullopt : std::optional<std::string>(at);
      }
    }
    row.updated_at = at;
    store_->update(row);
    // Inserted after the dispatch but dated at creation, so it still sorts as the oldest event.
    storage::BroadcastEventRow created_event{
        crypto::new_id(), row.id, "created", std::nullopt, row.created_by_user_id, row.created_at};
    store_->insert_event(created_event);
    // Events written by the service during seeding carry the present time. They are moved to the
    // demo time, and the "created" event is left out because it already has its own.
    auto st = p_db().prepare(
        "UPDATE broadcast_events SET created_at = ?2 WHERE broadcast_id = ?1 AND event <> "
        "'created'");
    st.bind(1, row.id).bind(2, at);
    st.run();
    return ok();
  }

  // Reads just the id and the name, which is all the match by name needs. The other members of
  // these rows keep their defaults, so the rows must not be written back.
  std::vector<storage::TemplateRow> templates_store_list(const std::string& org) {
    std::vector<storage::TemplateRow> out;
    auto st = p_db().prepare("SELECT id, name FROM message_templates WHERE organization_id = ?1");
    st.bind(1, org);
    while (st.step()) {
      storage::TemplateRow t;
      t.id = st.text(0);
      t.name = st.text(1);
      out.push_back(t);
    }
    return out;
  }

  // Members are destroyed in reverse order, so the service goes before the sender and the store it
  // was built from. The two raw pointers below belong to the registry's providers, not to this
  // module.
  std::unique_ptr<storage::BroadcastStore> store_;
  std::unique_ptr<ChannelSimulator> sender_;
  std::unique_ptr<BroadcastService> service_;
  SegmentService* segments_ = nullptr;
  TemplateService* templates_ = nullptr;
};

}  // namespace

std::unique_ptr<Module> broadcasts_module() { return std::make_unique<BroadcastsModule>(); }

}  // namespace quorvia::domains

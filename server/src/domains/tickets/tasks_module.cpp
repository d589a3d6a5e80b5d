/*
 * Plugs tasks into the server: it supplies the table's migration, builds the store and the
 * service, loads demo tasks and registers the HTTP routes. A request is checked for its permission
 * key, its parameters are read from the Call, and TaskService does the work; errors are passed
 * back unchanged. Seeding goes directly to the store and bypasses the service. start() has to run
 * before seed() and routes(), since both dereference the objects it creates.
 */
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "core/fields.hpp"
#include "domains/tickets/desk_modules.hpp"
#include "domains/tickets/task_service.hpp"
#include "domains/tickets/task_store.hpp"

namespace quorvia::domains {

namespace {

using Json = nlohmann::json;
using http::Call;
using http::needs;
using http::Reply;

constexpr std::int64_t kMinute = 60 * 1000;

// Moves the value out of the result, so the caller must have ruled out an error first and must not
// use out afterwards.
Reply answer(result<Json>& out, int status = 200) { return Reply::json(std::move(*out), status); }

// An empty filter means that it was not given and skips validation; an unknown value is refused
// with an error instead of giving an empty list.
result<TaskFilters> read_filters(const Call& c) {
  TaskFilters f;
  f.status = c.filter("status");
  f.priority = c.filter("priority");
  f.assigned_membership_id = c.filter("assigned_membership_id");
  f.search = c.query("search");
  if (!f.status.empty() && !valid_task_status(f.status)) {
    return make_error(ErrorKind::invalid, "Unknown status.", "status");
  }
  if (!f.priority.empty() && !valid_task_priority(f.priority)) {
    return make_error(ErrorKind::invalid, "Unknown priority.", "priority");
  }
  if (f.search.size() > 200) {
    return make_error(ErrorKind::invalid, "search must be at most 200 characters.", "search");
  }
  return f;
}

// A key that is missing or holds another type gives the fallback, so a number under title reads as
// empty text.
std::string text_of(const Json& j, const char* key, const std::string& fallback = "") {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

std::int64_t int_of(const Json& j, const char* key, std::int64_t fallback = 0) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

// Local midnight today in the workspace zone, as milliseconds since 1970 UTC.
std::int64_t workspace_midnight(std::int64_t now) {
  // Shifts to local time, cuts down to whole days and shifts back. For now = 80,000,000 the sum is
  // 90,800,000, which cuts to 86,400,000 and gives 75,600,000: 21:00 UTC, which is midnight at
  // UTC+3.
  constexpr std::int64_t kDay = 24 * 60 * kMinute;
  constexpr std::int64_t kOffset = 180 * kMinute;  // Africa/Nairobi
  return (now + kOffset) / kDay * kDay - kOffset;
}

class TasksModule : public Module {
 public:
  const char* name() const override { return "tasks"; }

  // The index follows the filter on organization_id and the created_at order that TaskStore::list
  // uses.
  std::vector<storage::Migration> migrations() const override {
    return {storage::Migration{10, "tasks", R"SQL(
CREATE TABLE tasks (
  id TEXT PRIMARY KEY, organization_id TEXT NOT NULL REFERENCES organizations(id),
  title TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', status TEXT NOT NULL,
  priority TEXT NOT NULL, due_at TEXT, assigned_membership_id TEXT,
  customer_id TEXT REFERENCES customers(id), created_by_user_id TEXT, completed_at TEXT,
  version INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX tasks_org_created ON tasks(organization_id, created_at DESC);
)SQL"}};
  }

  status start(Platform& p) override {
    // The store comes first because the service keeps a reference to it.
    store_ = std::make_unique<storage::TaskStore>(p.db);
    service_ = std::make_unique<TaskService>(*store_, p.audit);
    p.registry.provide(*service_);
    return ok();
  }

  // Due times are given as a day relative to today and a local time ("due_day": -1,
  // "due_time": "09:00"), so "due today" and "overdue" hold whenever the demo is seeded.
  status seed(Platform&, SeedWorkspace& ws) override {
    auto it = ws.data.find("tasks");
    if (it == ws.data.end() || !it->is_array()) return ok();
    const std::int64_t now = now_ms();
    const std::int64_t midnight = workspace_midnight(now);
    // Counts down one minute per entry: three entries without created_hours_ago are dated 3, 2 and
    // 1 minutes before now, which gives them distinct times and makes the last one the newest.
    std::int64_t order = static_cast<std::int64_t>(it->size());
    for (const auto& t : *it) {
      storage::TaskRow row;
      row.id = crypto::new_id();
      row.organization_id = ws.organization_id;
      row.title = text_of(t, "title");
      row.description = text_of(t, "description");
      row.status = text_of(t, "status", "open");
      row.priority = text_of(t, "priority", "normal");
      if (row.title.empty() || !valid_task_status(row.status) ||
          !valid_task_priority(row.priority)) {
        return make_error(ErrorKind::bad_request, "demo data: a task is not valid");
      }
      if (t.contains("due_day")) {
        // Without a due_time the task is due at 17:00. A value that is not five characters with a
        // colon in the middle also keeps that default.
        std::string hm = text_of(t, "due_time", "17:00");
        std::int64_t minutes = 17 * 60;
        auto digit = [&](std::size_t i) { return hm[i] >= '0' && hm[i] <= '9' ? hm[i] - '0' : 0; };
        if (hm.size() == 5 && hm[2] == ':') {
          // For "09:30" this is (0 * 10 + 9) * 60 + 3 * 10 + 0 = 570 minutes after midnight.
          minutes = (digit(0) * 10 + digit(1)) * 60 + digit(3) * 10 + digit(4);
        }
        row.due_at =
            iso8601(midnight + int_of(t, "due_day") * 24 * 60 * kMinute + minutes * kMinute);
      }
      // A name that matches no member leaves the task unassigned instead of failing the seed.
      if (auto m = ws.members.find(lower(text_of(t, "assignee"))); m != ws.members.end()) {
        row.assigned_membership_id = m->second.membership_id;
      }
      if (auto m = ws.members.find(lower(text_of(t, "created_by"))); m != ws.members.end()) {
        row.created_by_user_id = m->second.user_id;
      }
      // Listed newest first: earlier entries get later creation times.
      row.created_at = iso8601(now - (int_of(t, "created_hours_ago", 0) * 60 + order--) * kMinute);
      row.updated_at = row.created_at;
      // A completed task needs a completion time, and seeding uses its creation time for that.
      if (row.status == "completed") row.completed_at = row.updated_at;
      store_->insert(row);
    }
    return ok();
  }

  void routes(http::Router& r) override {
    // The handlers hold a reference to the service, so this module must live as long as the router
    // can call them.
    TaskService& s = *service_;
    r.get("/api/v1/tasks", needs("tasks.read"), [&s](const Call& c) -> result<Reply> {
      auto filters = read_filters(c);
      if (!filters) return filters.error();
      std::optional<PageRequest> page;
      // Either parameter alone switches to the paged form; with neither, page stays empty and the
      // service returns all matches.
      if (!c.query("page").empty() || !c.query("page_size").empty()) {
        auto p = c.page(20, 200);
        if (!p) return p.error();
        page = *p;
      }
      return Reply::json(s.list(*c.auth, *filters, page));
    });
    r.get(R"(/api/v1/tasks/([^/]+))", needs("tasks.read"), [&s](const Call& c) -> result<Reply> {
      auto out = s.get(*c.auth, c.path_param(1));
      if (!out) return out.error();
      return answer(out);
    });
    r.post("/api/v1/tasks", needs("tasks.create").with_body(),
           [&s](const Call& c) -> result<Reply> {
             auto out = s.create(*c.auth, c.body);
             if (!out) return out.error();
             return answer(out, 201);
           });
    r.patch(R"(/api/v1/tasks/([^/]+))", needs("tasks.update").with_body(),
            [&s](const Call& c) -> result<Reply> {
              auto out = s.update(*c.auth, c.path_param(1), c.body);
              if (!out) return out.error();
              return answer(out);
            });
    for (bool done : {true, false}) {
      std::string path =
          done ? R"(/api/v1/tasks/([^/]+)/complete)" : R"(/api/v1/tasks/([^/]+)/reopen)";
      // done is captured by value because the loop variable is gone by the time a request arrives.
      r.post(path, needs("tasks.complete").with_body(), [&s, done](const Call& c) -> result<Reply> {
        auto out = s.set_done(*c.auth, c.path_param(1), c.body, done);
        if (!out) return out.error();
        return answer(out);
      });
    }
  }

 private:
  // Members are destroyed in reverse order, so the service goes before the store it refers to.
  std::unique_ptr<storage::TaskStore> store_;
  std::unique_ptr<TaskService> service_;
};

}  // namespace

std::unique_ptr<Module> tasks_module() { return std::make_unique<TasksModule>(); }

}  // namespace quorvia::domains

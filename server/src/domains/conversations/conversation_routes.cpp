/*
 * Maps the /api/v1/conversations paths onto ConversationService. Each route names the permission
 * it needs, and its handler passes on the caller's auth context with the path captures, query or
 * body. List filters and paging numbers are checked here, and the first error is returned without
 * calling the service. Handlers hold the service by reference, so it must outlive the router.
 */
#include "domains/conversations/conversation_routes.hpp"

#include <charconv>

#include "core/fields.hpp"

namespace quorvia::http {

namespace {

// An absent or empty value gives the fallback, which isn't held to lo and hi. Anything else must
// be a number to its last character and within range: with 1 to 200, "40" passes, while "40x", "0"
// and "201" are errors.
result<std::int64_t> int_param(const Call& c, const std::string& name, std::int64_t fallback,
                               std::int64_t lo, std::int64_t hi) {
  auto text = c.query(name);
  if (text.empty()) return fallback;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi) {
    return make_error(ErrorKind::invalid,
                      name + " must be a whole number from " + std::to_string(lo) + " to " +
                          std::to_string(hi) + ".",
                      name);
  }
  return v;
}

result<ConversationFilters> read_filters(const Call& c) {
  ConversationFilters f;
  f.search = c.query("search");
  f.status = c.filter("status");
  f.customer_id = c.query("customer_id");
  f.assigned_membership_id = c.filter("assigned_membership_id");
  if (char_count(f.search) > 200) {
    return make_error(ErrorKind::invalid, "search must be at most 200 characters.", "search");
  }
  if (!f.status.empty() && !valid_conversation_status(f.status)) {
    return make_error(ErrorKind::invalid, "status must be open, pending or resolved.", "status");
  }
  // size() counts bytes, where the search limit above counts characters.
  if (f.customer_id.size() > 100) {
    return make_error(ErrorKind::invalid, "customer_id is too long.", "customer_id");
  }
  if (f.assigned_membership_id.size() > 100) {
    return make_error(ErrorKind::invalid, "assigned_membership_id is too long.",
                      "assigned_membership_id");
  }
  // Ties each query name to the address of its field in f, so one loop body reads and checks all
  // three flags.
  for (auto [name, flag] :
       {std::pair{"unread_only", &f.unread_only}, std::pair{"assigned_only", &f.assigned_only},
        std::pair{"unassigned", &f.unassigned}}) {
    auto v = c.query_flag(name);
    if (!v) return v.error();
    *flag = *v;
  }
  auto limit = int_param(c, "limit", 40, 1, 200);
  if (!limit) return limit.error();
  auto offset = int_param(c, "offset", 0, 0, 1'000'000);
  if (!offset) return offset.error();
  f.limit = *limit;
  f.offset = *offset;
  return f;
}

}  // namespace

void add_conversation_routes(Router& r, ConversationService& s) {
  // The group captures the conversation id as path_param(1); a second group further along a path
  // becomes path_param(2).
  const std::string one = R"(/api/v1/conversations/([^/]+))";

  r.get("/api/v1/conversations", needs("inbox.view"), [&s](const Call& c) -> result<Reply> {
    auto f = read_filters(c);
    if (!f) return f.error();
    return Reply::json(s.list(*c.auth, *f));
  });

  r.get(one, needs("inbox.view"),
        [&s](const Call& c) { return reply(s.get(*c.auth, c.path_param(1))); });

  r.get(one + "/messages", needs("inbox.view"), [&s](const Call& c) -> result<Reply> {
    // The fallback 0 lies outside 1 to 500, so messages() can tell an absent limit from a given
    // one; an explicit 0 is refused.
    auto limit = int_param(c, "limit", 0, 1, 500);
    if (!limit) return limit.error();
    return reply(s.messages(*c.auth, c.path_param(1), c.query("before_id"), *limit));
  });

  r.post(one + "/messages", needs("inbox.reply").with_body(), [&s](const Call& c) -> result<Reply> {
    int status = 201;
    // send_text may change status through the pointer, so it must finish before reply() is given
    // the value. In one combined call the arguments could be evaluated in either order, and 201
    // might be read too early.
    auto out = s.send_text(*c.auth, c.path_param(1), c.body, &status);
    return reply(std::move(out), status);
  });

  r.post(one + "/messages/media", needs("inbox.reply").with_max_body(kMaxUploadBody),
         [&s](const Call& c) -> result<Reply> {
           auto parts = c.form_parts();
           if (!parts) return parts.error();
           MediaUpload u;
           // Kept apart from the data, so an empty file part still counts as a file while a
           // missing one is an error.
           bool has_file = false;
           for (auto& p : *parts) {
             if (p.name == "media_type") u.media_type = p.data;
             if (p.name == "caption") u.caption = p.data;
             if (p.name == "file") {
               has_file = true;
               u.filename = p.filename;
               u.content_type = p.content_type;
               // Moved to avoid copying the upload, which is why the loop takes p by non-const
               // reference. If file parts repeat, the last one wins.
               u.data = std::move(p.data);
             }
           }
           if (!has_file) {
             return make_error(ErrorKind::invalid, "Choose a file to send.", "file");
           }
           return reply(s.send_media(*c.auth, c.path_param(1), u), 201);
         });

  r.post(one + "/messages/flow", needs("inbox.reply").with_body(),
         [&s](const Call& c) -> result<Reply> {
           return reply(s.send_flow(*c.auth, c.path_param(1), c.body), 201);
         });

  r.post(one + R"(/messages/([^/]+)/retry)", needs("inbox.reply").with_body(),
         [&s](const Call& c) -> result<Reply> {
           return reply(s.retry(*c.auth, c.path_param(1), c.path_param(2)));
         });

  r.post(one + "/assign", needs("inbox.assign").with_body(),
         [&s](const Call& c) { return reply(s.assign(*c.auth, c.path_param(1), c.body)); });

  r.post(one + "/status", needs("inbox.resolve").with_body(),
         [&s](const Call& c) { return reply(s.set_status(*c.auth, c.path_param(1), c.body)); });

  // Needs only the view permission, so whoever may read the messages may also mark them read.
  r.post(one + "/read", needs("inbox.view").with_body(),
         [&s](const Call& c) { return reply(s.mark_read(*c.auth, c.path_param(1))); });
}

}  // namespace quorvia::http

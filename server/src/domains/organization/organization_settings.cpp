/*
 * Defines the settings a workspace can have: their defaults, the permission needed to change each
 * one and the check its value must pass. The caller first asks settings_field_permission, where an
 * empty answer means the field is unknown, then passes the value to check_settings_field, which
 * picks a check by field name and returns the value to store or an error naming the field. A new
 * setting needs a default to be recognised, and a check unless plain text will do.
 */
#include "domains/organization/organization_settings.hpp"

#include <cctype>
#include <map>
#include <set>

#include "core/fields.hpp"

namespace quorvia::domains {

using Json = nlohmann::json;

namespace {

AppError invalid(const std::string& message, const std::string& field) {
  return make_error(ErrorKind::invalid, message, field);
}

// Fields listed here need settings.manage_general; the remaining known fields need
// settings.manage_workflows.
const std::set<std::string> kGeneral{"support_email", "support_phone", "currency",
                                     "country",       "timezone",      "locale",
                                     "date_format",   "time_format",   "week_starts_on"};

// Values are compared exactly, including case, after surrounding spaces are trimmed.
const std::map<std::string, std::set<std::string>> kChoices{
    {"date_format", {"DD/MM/YYYY", "MM/DD/YYYY", "YYYY-MM-DD"}},
    {"time_format", {"24h", "12h"}},
    {"week_starts_on", {"monday", "sunday"}},
    {"default_ticket_priority", {"low", "normal", "high", "urgent"}},
    {"default_conversation_status", {"open", "pending"}},
    {"customer_archive_behavior", {"hide", "show"}},
};

const std::set<std::string> kFlags{"auto_assign", "require_notes_on_close", "allow_broadcasts",
                                   "allow_ticket_creation_from_inbox"};

const char* kDays[] = {"monday", "tuesday",  "wednesday", "thursday",
                       "friday", "saturday", "sunday"};

// A missing key and a value that is not a string both give empty text, which the callers' day and
// time checks then reject.
std::string text_of(const Json& e, const char* key) {
  auto it = e.find(key);
  return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_time(const std::string& t) {
  // The fixed width matters beyond this check: with two digits in each part, comparing times as
  // text also compares them by the clock. "9:00" is refused for its length.
  if (t.size() != 5 || t[2] != ':') return false;
  for (int i : {0, 1, 3, 4}) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
  }
  // std::stoi throws on text without digits, so it runs after the digit check. 23:59 passes and
  // 24:00 does not.
  return std::stoi(t.substr(0, 2)) < 24 && std::stoi(t.substr(3, 2)) < 60;
}

result<Json> check_business_hours(const Json& value) {
  const char* field = "business_hours";
  // A shorter or empty list is accepted, and the days left out are not filled in.
  if (!value.is_array() || value.size() > 7) {
    return invalid("business_hours must be a list of at most seven days.", field);
  }
  std::set<std::string> seen;
  Json out = Json::array();
  for (const auto& e : value) {
    if (!e.is_object()) return invalid("Each business-hours entry must be an object.", field);
    std::string day = text_of(e, "day");
    bool known = false;
    for (const auto* d : kDays) known = known || day == d;
    // insert reports false for a day already seen, so a second "monday" is refused here.
    if (!known || !seen.insert(day).second) {
      return invalid("Each day may appear once: monday to sunday.", field);
    }
    if (!e.contains("enabled") || !e["enabled"].is_boolean()) {
      return invalid("enabled must be true or false.", field);
    }
    std::string open = text_of(e, "open_time"), close = text_of(e, "close_time");
    // Both times are required even on a day that is not enabled.
    if (!is_time(open) || !is_time(close)) {
      return invalid("Times are written HH:MM in 24-hour form.", field);
    }
    // Applies to enabled days only. Equal times are refused, and so are hours that run past
    // midnight, such as 22:00 to 06:00.
    if (e["enabled"].get<bool>() && open >= close) {
      std::string name = day;
      name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
      return invalid(name + " closes before it opens.", field);
    }
    // Rebuilding the entry from these four keys drops anything else the request carried.
    out.push_back(
        {{"day", day}, {"enabled", e["enabled"]}, {"open_time", open}, {"close_time", close}});
  }
  return out;
}

result<Json> check_text(const std::string& field, const Json& value) {
  if (!value.is_string()) return invalid(field + " must be text.", field);
  std::string v = trim(value.get<std::string>());
  // Fields with a fixed set of values finish here; the branches below deal with free text.
  if (auto c = kChoices.find(field); c != kChoices.end()) {
    if (!c->second.count(v)) return invalid(field + " has an unknown value.", field);
    return Json(v);
  }
  if (field == "support_email") {
    v = lower(v);
    // Empty text is allowed, which lets a workspace clear its support email.
    if (!v.empty() && (!looks_like_email(v) || v.size() > 254)) {
      return invalid("Support email must be a valid email address.", field);
    }
  } else if (field == "support_phone") {
    for (char ch : v) {
      if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '+' || ch == ' ' || ch == '-' ||
            ch == '(' || ch == ')')) {
        return invalid("Support phone may hold digits, spaces, +, - and brackets only.", field);
      }
    }
    if (v.size() > 40) return invalid("Support phone is too long.", field);
  } else if (field == "currency") {
    // Lower case is refused and not converted: "KES" passes, "kes" does not.
    bool letters = v.size() == 3;
    for (char ch : v) letters = letters && std::isupper(static_cast<unsigned char>(ch));
    if (!letters) return invalid("Currency must be a three-letter code such as KES.", field);
  } else if (field == "timezone") {
    // Checks the form only; the name is not looked up in a list of zones.
    if (v.empty() || v.size() > 64 || v.find_first_of(" <>\"'") != std::string::npos) {
      return invalid("Timezone must be a zone name such as Africa/Nairobi.", field);
    }
  } else if (field == "locale") {
    bool ok_tag = v.size() >= 2 && v.size() <= 35;
    for (char ch : v)
      ok_tag = ok_tag && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '-');
    if (!ok_tag) return invalid("Locale must be a tag such as en-KE.", field);
  } else if (field == "country" || field == "default_ticket_category") {
    if (char_count(v) > 80) return invalid(field + " must be at most 80 characters.", field);
    // The country may be empty, but the ticket category may not.
    if (field == "default_ticket_category" && v.empty()) {
      return invalid("Default ticket category is required.", field);
    }
  }
  return Json(v);
}

result<Json> check_integer(const std::string& field, const Json& value, int lo, int hi) {
  // A number written with a fraction, such as 24.0, is not an integer in JSON terms and is
  // refused. An unsigned value too large for int64 turns negative when converted and falls below
  // lo, which is 1 or more for the callers here.
  if (!value.is_number_integer() || value.get<std::int64_t>() < lo ||
      value.get<std::int64_t>() > hi) {
    return invalid(field + " must be a whole number from " + std::to_string(lo) + " to " +
                       std::to_string(hi) + ".",
                   field);
  }
  return value;
}

}  // namespace

Json default_organization_settings() {
  Json hours = Json::array();
  for (const auto* d : kDays) {
    // Weekend days are disabled but still get times, so the default list itself passes
    // check_business_hours.
    bool weekday = std::string(d) != "saturday" && std::string(d) != "sunday";
    hours.push_back(
        {{"day", d}, {"enabled", weekday}, {"open_time", "08:00"}, {"close_time", "17:00"}});
  }
  return {{"support_email", ""},
          {"support_phone", ""},
          {"currency", "KES"},
          {"country", "Kenya"},
          {"timezone", "Africa/Nairobi"},
          {"locale", "en-KE"},
          {"date_format", "DD/MM/YYYY"},
          {"time_format", "24h"},
          {"week_starts_on", "monday"},
          {"auto_assign", false},
          {"sla_hours", 24},
          {"first_response_minutes", 60},
          {"require_notes_on_close", false},
          {"default_ticket_priority", "normal"},
          {"default_ticket_category", "general"},
          {"default_conversation_status", "open"},
          {"customer_archive_behavior", "hide"},
          {"allow_broadcasts", true},
          {"allow_ticket_creation_from_inbox", true},
          {"business_hours", hours}};
}

std::string settings_field_permission(const std::string& field) {
  if (kGeneral.count(field)) return "settings.manage_general";
  // The defaults double as the list of known fields, so a setting missing from them gets no
  // permission and save ignores it.
  if (default_organization_settings().contains(field)) return "settings.manage_workflows";
  return "";
}

// Expects a name that settings_field_permission knows. Names without a case of their own go to
// check_text, which would accept any string for an unknown field.
result<Json> check_settings_field(const std::string& field, const Json& value) {
  if (field == "business_hours") return check_business_hours(value);
  if (field == "sla_hours") return check_integer(field, value, 1, 168);
  if (field == "first_response_minutes") return check_integer(field, value, 1, 1440);
  if (kFlags.count(field)) {
    if (!value.is_boolean()) return invalid(field + " must be true or false.", field);
    return value;
  }
  return check_text(field, value);
}

}  // namespace quorvia::domains

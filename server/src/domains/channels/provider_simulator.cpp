/*
 * Answers the channel provider calls from local rules alone, with no network access, so success
 * and failure both depend only on the input. Calls on a WhatsApp account first pass one shared
 * check, which can end the call with a provider-style error code; the Instagram calls test their
 * own arguments. The checks keep no state between calls.
 */
#include <algorithm>

#include "core/crypto.hpp"
#include "domains/channels/channel_provider.hpp"

namespace quorvia::channels {

namespace {

template <class T>
ProviderAnswer<T> fail(std::string code, std::string detail) {
  // An empty value marks the failure, with the code and detail in the second member.
  return ProviderAnswer<T>{std::nullopt, {std::move(code), std::move(detail)}};
}
template <class T>
ProviderAnswer<T> answer(T value) {
  return ProviderAnswer<T>{std::move(value), {}};
}

// Accepts 1 to 32 ASCII digits; an empty string is refused explicitly because all_of is true for
// an empty range.
bool digits(const std::string& s) {
  return !s.empty() && s.size() <= 32 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only the start of the token counts: "expired-1" is refused, "my-expired" passes.
bool refused_token(const std::string& t) {
  return t.empty() || t.rfind("invalid", 0) == 0 || t.rfind("expired", 0) == 0;
}

// An empty result means the account passed. The token is tested before the ids, so an account with
// both wrong gets code 190, not 100.
template <class T>
std::optional<ProviderAnswer<T>> check_account(const WhatsAppAccount& a) {
  if (refused_token(a.access_token)) {
    return fail<T>("190", "Invalid OAuth access token.");
  }
  if (!digits(a.waba_id) || !digits(a.phone_number_id)) {
    return fail<T>("100", "Unsupported get request: the account or phone number does not exist.");
  }
  return std::nullopt;
}

}  // namespace

ProviderAnswer<std::string> SimulatedProvider::verify_whatsapp(const WhatsAppAccount& a) {
  if (auto bad = check_account<std::string>(a)) return *bad;
  // Uses the last four digits: "123456789" gives "Business 6789". The size test keeps the
  // subtraction from wrapping below zero on shorter ids, which are used whole.
  return answer<std::string>("Business " +
                             a.waba_id.substr(a.waba_id.size() > 4 ? a.waba_id.size() - 4 : 0));
}

ProviderAnswer<Done> SimulatedProvider::subscribe_webhooks(const WhatsAppAccount& a) {
  if (auto bad = check_account<Done>(a)) return *bad;
  return answer(Done{});
}

ProviderAnswer<std::vector<ProviderTemplate>> SimulatedProvider::whatsapp_templates(
    const WhatsAppAccount& a) {
  if (auto bad = check_account<std::vector<ProviderTemplate>>(a)) return *bad;
  // Template ids derive from the account, so they are the same on each call: "123456789" gives
  // "456789", and the first id is "45678901".
  std::string p = a.waba_id.substr(a.waba_id.size() > 6 ? a.waba_id.size() - 6 : 0);
  // The set covers both outcomes of the support test in sync_templates: the first three qualify,
  // the fourth fails on its LOCATION header and the fifth on its REJECTED status.
  return answer(std::vector<ProviderTemplate>{
      {p + "01",
       "order_update",
       "en",
       "UTILITY",
       "APPROVED",
       "Hi {{1}}, your order {{2}} is on its way.",
       {"1", "2"},
       std::nullopt,
       "GREEN"},
      {p + "02",
       "weekend_offer",
       "en",
       "MARKETING",
       "APPROVED",
       "Hello {{1}}, this weekend everything is 10% off.",
       {"1"},
       std::nullopt,
       "YELLOW"},
      {p + "03",
       "new_arrivals",
       "en",
       "MARKETING",
       "APPROVED",
       "New arrivals are in, {{1}}. Reply to reserve yours.",
       {"1"},
       "IMAGE",
       "GREEN"},
      {p + "04",
       "store_location",
       "en",
       "UTILITY",
       "APPROVED",
       "Find us at our shop.",
       {},
       "LOCATION",
       std::nullopt},
      {p + "05",
       "flash_sale_sw",
       "sw",
       "MARKETING",
       "REJECTED",
       "Punguzo kubwa leo!",
       {},
       std::nullopt,
       std::nullopt},
  });
}

ProviderAnswer<Done> SimulatedProvider::upload_flow_public_key(const WhatsAppAccount& a,
                                                               const std::string& pem) {
  if (auto bad = check_account<Done>(a)) return *bad;
  if (pem.find("BEGIN PUBLIC KEY") == std::string::npos) {
    return fail<Done>("100", "The business public key is not a valid PEM key.");
  }
  return answer(Done{});
}

ProviderAnswer<Done> SimulatedProvider::publish_flow(const WhatsAppAccount& a,
                                                     const std::string& name) {
  if (auto bad = check_account<Done>(a)) return *bad;
  // A name starting with "invalid" triggers the provider refusal that ChannelService::publish_flow
  // stores on the Flow.
  if (name.rfind("invalid", 0) == 0) {
    return fail<Done>("139001", "The Flow JSON has validation errors.");
  }
  return answer(Done{});
}

ProviderAnswer<std::string> SimulatedProvider::verify_instagram(const std::string& ig_user_id,
                                                                const std::string& token) {
  if (refused_token(token)) return fail<std::string>("190", "Invalid OAuth access token.");
  if (!digits(ig_user_id)) {
    return fail<std::string>("100", "The Instagram professional account does not exist.");
  }
  return answer<std::string>("shop_" +
                             ig_user_id.substr(ig_user_id.size() > 4 ? ig_user_id.size() - 4 : 0));
}

ProviderAnswer<InstagramIdentity> SimulatedProvider::exchange_instagram_code(
    const std::string& code) {
  if (code.size() < 16) {
    return fail<InstagramIdentity>("36007", "The authorization code is not valid.");
  }
  // The same code always names the same account, as a replay of one login would.
  std::string digest = crypto::sha256_hex(code);
  std::string id = "178414";
  // Maps each hex character to a decimal digit by its character code: '0' is 48 and gives '8', 'a'
  // is 97 and gives '7'. Six fixed plus eleven derived digits make 17, which digits() accepts.
  for (std::size_t i = 0; i < 11; ++i) id.push_back(static_cast<char>('0' + digest[i] % 10));
  // The id and name repeat for the same code, but the token is drawn anew on each call.
  return answer(
      InstagramIdentity{id, "shop_" + id.substr(id.size() - 4), "IGQ" + crypto::random_token(32)});
}

}  // namespace quorvia::channels

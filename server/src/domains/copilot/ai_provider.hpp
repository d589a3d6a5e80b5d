#pragma once
// The AI gateway's providers behind one interface. The built-in provider composes text from the
// records it is given and needs no network; the HTTP provider speaks the OpenAI-compatible chat
// completions protocol to a workspace's own endpoint.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace quorvia {

struct AiMessage {
  std::string role, content;  // role: system | user | assistant
};

struct AiRequest {
  std::string kind;        // "chat" | "draft"
  nlohmann::json context;  // the records the answer may draw on
  std::vector<AiMessage> messages;
};

// Tokens one completion used: what the provider reports, else the estimate below.
struct AiUsage {
  std::int64_t input_tokens = 0, output_tokens = 0;
};

// The estimate for providers that report no usage: one token per four characters (UTF-8 code
// points), rounded up, of the prompt (the records and every message) and of the answer.
std::int64_t estimate_tokens(const std::string& text);
std::int64_t estimate_prompt_tokens(const AiRequest& request);

// A provider failure keeps its reason for the readiness: "rate_limited" or "error".
struct AiFailure {
  AppError error;
  std::string status;
};

class AiProvider {
 public:
  virtual ~AiProvider() = default;
  virtual std::string type() const = 0;
  virtual std::string model() const = 0;
  // The text, or the failure (AppError kind rate_limited or unavailable); on success *usage
  // holds the tokens used.
  virtual result<std::string> complete(const AiRequest& request, std::string* failure_status,
                                       AiUsage* usage) = 0;
};

class BuiltinProvider : public AiProvider {
 public:
  static constexpr const char* kType = "Built-in (local, no network)";
  static constexpr const char* kModel = "quorvia-builtin-1";
  std::string type() const override { return kType; }
  std::string model() const override { return kModel; }
  result<std::string> complete(const AiRequest& request, std::string* failure_status,
                               AiUsage* usage) override;
};

class HttpProvider : public AiProvider {
 public:
  HttpProvider(std::string base_url, std::string model, std::string api_key, int timeout_ms)
      : base_url_(std::move(base_url)),
        model_(std::move(model)),
        key_(std::move(api_key)),
        timeout_ms_(timeout_ms) {}
  std::string type() const override { return "OpenAI-compatible"; }
  std::string model() const override { return model_; }
  result<std::string> complete(const AiRequest& request, std::string* failure_status,
                               AiUsage* usage) override;

 private:
  std::string base_url_, model_, key_;
  int timeout_ms_;
};

// Scheme, host, port and path prefix of an http(s) URL; false when it is not one.
bool split_base_url(const std::string& url, std::string* origin, std::string* path);
// Phone numbers and e-mail addresses replaced before text leaves the server.
std::string redact_personal_data(const std::string& text);

}  // namespace quorvia

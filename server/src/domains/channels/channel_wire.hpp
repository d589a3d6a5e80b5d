#pragma once
#include <nlohmann/json.hpp>

#include "domains/channels/channel_store.hpp"

namespace quorvia::channels {

// The access token never appears: only whether one is stored.
nlohmann::json connection_wire(const storage::ConnectionRow& row);
nlohmann::json template_wire(const storage::ProviderTemplateRow& row);
nlohmann::json flow_wire(const storage::FlowRow& row);
// The public half only; the private key stays sealed in the store.
nlohmann::json flow_key_wire(const storage::FlowKeyRow& row);
nlohmann::json media_wire(const storage::MediaAssetRow& row);

}  // namespace quorvia::channels

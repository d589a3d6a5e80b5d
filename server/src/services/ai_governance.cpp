/*
 * Decides whether a workspace may generate AI output by reading two tables, the platform-wide
 * switch first, so its message wins when both holds apply.
 */
#include "services/ai_governance.hpp"

namespace quorvia::ai_governance {

status generation_allowed(storage::Db& db, const std::string& organization_id) {
  {
    auto st = db.prepare("SELECT enabled FROM platform_ai_governance WHERE id = 1");
    // A missing row counts as enabled: only a stored false stops generation here.
    if (st.step() && !st.boolean(0)) {
      return make_error(ErrorKind::unavailable,
                        "AI generation is temporarily unavailable across the platform. Try "
                        "again later.");
    }
  }
  auto st = db.prepare("SELECT 1 FROM platform_ai_blocks WHERE organization_id = ?1");
  st.bind(1, organization_id);
  if (st.step()) {
    return make_error(ErrorKind::unavailable,
                      "AI Copilot has been disabled for this workspace by a platform "
                      "administrator.");
  }
  return ok();
}

}  // namespace quorvia::ai_governance

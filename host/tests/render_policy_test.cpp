/*
 * Checks the choice between software and hardware drawing: which renderer names count as software,
 * and whether compositing goes on for a given set of facts.
 */
#include <gtest/gtest.h>

#include "app/render_policy.h"

namespace quorvia {
namespace {

TEST(RenderPolicy, RecognisesSoftwareRenderers) {
  EXPECT_TRUE(is_software_renderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(is_software_renderer("softpipe"));
  EXPECT_TRUE(is_software_renderer("Software Rasterizer"));
  EXPECT_TRUE(is_software_renderer("Google SwiftShader"));
  EXPECT_FALSE(is_software_renderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
  // This hardware driver also mentions LLVM, so a match on that word alone would wrongly class it
  // as software.
  EXPECT_FALSE(is_software_renderer("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
  EXPECT_FALSE(is_software_renderer("virgl (Apple M2)"));
}

TEST(RenderPolicy, CompositesOnlyOnARealGpu) {
  struct row {
    renderer_facts facts;
    bool on;
  };
  // The first field is an explicit setting and outranks the rest: "off" wins over a real GPU, and
  // "on" wins even with no render node. The second flag alone turns the same Intel GPU from on to
  // off.
  const row rows[] = {
      {{std::nullopt, false, false, std::nullopt}, false},  // no render node at all
      {{std::nullopt, false, true, std::nullopt}, false},   // a node that answers nothing
      {{std::nullopt, false, true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, false},
      {{std::nullopt, false, true, "Mesa Intel(R) Xe Graphics (TGL GT2)"}, true},
      {{std::nullopt, true, true, "Mesa Intel(R) Xe Graphics (TGL GT2)"}, false},
      {{"off", false, true, "Mesa Intel(R) Xe Graphics (TGL GT2)"}, false},
      {{"on", false, false, std::nullopt}, true},
  };
  for (const auto& r : rows) {
    const auto choice = choose_compositing(r.facts);
    EXPECT_EQ(choice.on, r.on) << choice.reason;
    // A reason is required for both outcomes, not just for a refusal.
    EXPECT_FALSE(choice.reason.empty());
  }
}

}  // namespace
}  // namespace quorvia

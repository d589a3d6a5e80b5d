/*
 * Pins down which launch addresses interface_route turns into a route inside the interface, and
 * the exact script text that navigation_script builds from a route.
 */
#include <gtest/gtest.h>

#include "app/launch_address.h"

namespace quorvia {
namespace {

TEST(LaunchAddress, FollowsOnlyTheLoginReturnWithKnownParameters) {
  struct row {
    const char* address;
    const char* route;  // nullptr: not followed
  };
  const std::vector<row> rows = {
      {"quorvia://app/app/settings/integrations?instagram_oauth=success&connection_id=6f1d-2c",
       "/app/settings/integrations?instagram_oauth=success&connection_id=6f1d-2c"},
      {"quorvia://app/app/settings/integrations?instagram_oauth=error&reason=provider_denied#x",
       "/app/settings/integrations?instagram_oauth=error&reason=provider_denied"},
      {"quorvia://app/app/settings/integrations?utm=1&instagram_oauth=error",
       "/app/settings/integrations?instagram_oauth=error"},
      {"quorvia://app/app/settings/integrations", nullptr},
      {"quorvia://app/app/settings/integrations?reason=x", nullptr},
      {"quorvia://app/app/dashboard?instagram_oauth=success", nullptr},
      {"quorvia://app/app/settings/integrations/../../x?instagram_oauth=success", nullptr},
      {"quorvia://evil/app/settings/integrations?instagram_oauth=success", nullptr},
      {"https://app/app/settings/integrations?instagram_oauth=success", nullptr},
      {"quorvia://app/app/settings/integrations?instagram_oauth=');alert(1)//", nullptr},
      {"quorvia://app/app/settings/integrations?instagram_oauth=success&connection_id=%27",
       nullptr},
  };
  for (const auto& r : rows) {
    auto route = interface_route(r.address);
    if (r.route) {
      // ASSERT stops the test here, since the next line dereferences the optional.
      ASSERT_TRUE(route.has_value()) << r.address;
      EXPECT_EQ(*route, r.route);
    } else {
      EXPECT_FALSE(route.has_value()) << r.address << " -> " << route.value_or("");
    }
  }
}

TEST(LaunchAddress, ScriptQuotesTheRoute) {
  // The script raises popstate itself because pushState changes the address without firing that
  // event.
  EXPECT_EQ(navigation_script("/a?b=c"),
            "history.pushState(null, '', \"/a?b=c\"); "
            "window.dispatchEvent(new PopStateEvent('popstate'));");
}

}  // namespace
}  // namespace quorvia

#pragma once

#include <gio/gio.h>

namespace quorvia {

// Takes out of a launched program's environment what this process set only for itself and
// the web engine's processes.
void scrub_launch_environment(GAppLaunchContext* context);

}  // namespace quorvia

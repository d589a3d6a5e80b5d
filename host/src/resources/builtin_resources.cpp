/*
 * Builds a table that views the generated array, copying no entries.
 */
#include "resources/resource_table.h"

namespace quorvia {

resource_table resource_table::builtin() {
  return resource_table({generated::kResources, generated::kResourceCount});
}

}  // namespace quorvia

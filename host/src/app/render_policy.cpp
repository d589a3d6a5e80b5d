/*
 * Decides whether compositing is on and keeps the reason with the choice. The checks run in order
 * and the first match wins: an explicit override, forced software rendering, a missing render
 * node, no renderer name, and last a name that is_software_renderer recognises.
 */
#include "app/render_policy.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quorvia {

bool is_software_renderer(std::string_view gl_renderer) {
  std::string lower(gl_renderer);
  // Lower-casing lets "SwiftShader" match the lower-case list; the search is for a substring
  // because renderer names often carry extra details.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static constexpr std::array<std::string_view, 6> kSoftware = {
      "llvmpipe", "softpipe", "lavapipe", "swrast", "software rasterizer", "swiftshader"};
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

compositing_choice choose_compositing(const renderer_facts& facts) {
  // An override other than "on" or "off" falls through to the machine's facts.
  if (facts.override == "on") return {true, "QUORVIA_COMPOSITING=on"};
  if (facts.override == "off") return {false, "QUORVIA_COMPOSITING=off"};
  if (facts.software_forced) return {false, "LIBGL_ALWAYS_SOFTWARE is set"};
  if (!facts.render_node) return {false, "no GPU render node: software rendering"};
  if (!facts.gl_renderer) return {false, "GPU render node present but no GL renderer answered"};
  if (is_software_renderer(*facts.gl_renderer)) {
    return {false, "software GL renderer: " + *facts.gl_renderer};
  }
  return {true, "GPU renderer: " + *facts.gl_renderer};
}

}  // namespace quorvia

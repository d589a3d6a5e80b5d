#pragma once
// Whether the web view composites its layers on the GPU. With only a software GL
// renderer, compositing costs start-up time (shader compilation into an empty cache
// on first launch) and tens of megabytes per web process, and draws slower than
// painting the page directly; so it is used only where a real GPU renders.
#include <optional>
#include <string>
#include <string_view>

namespace quorvia {

// What the host learned about the machine at start; gathered by the platform layer.
struct renderer_facts {
  std::optional<std::string> override;     // QUORVIA_COMPOSITING: "on" or "off"
  bool software_forced = false;            // LIBGL_ALWAYS_SOFTWARE is set
  bool render_node = false;                // a GPU render node (/dev/dri/renderD*) exists
  std::optional<std::string> gl_renderer;  // GL_RENDERER of that node, when it could be asked
};

struct compositing_choice {
  bool on = false;
  std::string reason;
};

// True for Mesa's and others' CPU rasterisers (llvmpipe, softpipe, lavapipe, swrast...).
bool is_software_renderer(std::string_view gl_renderer);

compositing_choice choose_compositing(const renderer_facts& facts);

}  // namespace quorvia

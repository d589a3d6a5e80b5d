// Learns which renderer this machine really has, to choose the compositing mode.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/app.h"
#include "platform/gtk/launch_environment.h"

namespace quorvia {
namespace {

bool has_render_node() {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/dev/dri", ec);
       !ec && it != std::filesystem::end(it); it.increment(ec)) {
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// Asks EGL without a window (Mesa's surfaceless platform, which opens the render node).
// Only reached where a render node exists, so a machine without a GPU never loads GL.
std::optional<std::string> ask_gl_renderer() {
  const char* extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!extensions || !get_display || !std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
    return std::nullopt;
  }
  EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return std::nullopt;
  std::optional<std::string> renderer;
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglBindAPI(EGL_OPENGL_ES_API) ? eglCreateContext(display, EGL_NO_CONFIG_KHR,
                                                                        EGL_NO_CONTEXT, attributes)
                                                     : EGL_NO_CONTEXT;
  if (context != EGL_NO_CONTEXT) {
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
      // Through EGL, so the program does not link a GL library of its own.
      using get_string_fn = const GLubyte* (*)(GLenum);
      auto get_string = reinterpret_cast<get_string_fn>(eglGetProcAddress("glGetString"));
      if (const GLubyte* name = get_string ? get_string(GL_RENDERER) : nullptr) {
        renderer = reinterpret_cast<const char*>(name);
      }
      eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, context);
  }
  eglTerminate(display);
  return renderer;
}

bool gdk_gl_set_here = false;

}  // namespace

// Without compositing the window's process never draws with GL, yet the toolkit probes GLX
// visuals and the web engine's window side opens an EGL display before it starts each web
// process: with only a software renderer that loads Mesa and LLVM into this process (about
// 20 MB and 100 ms on the main thread) for nothing. The toolkit is told not to use GL, and
// libglvnd, which reads its vendor list once, is made to read an empty one here; that list
// is put back at once, so the web processes, which do need EGL, find Mesa as usual. The
// toolkit's switch stays set for them: their toolkit would otherwise probe GLX visuals too,
// loading Mesa and LLVM a second time on the way to the first page (about 50 ms). Programs
// the user's links open do not inherit it (scrub_launch_environment). Settings the user
// chose are left alone.
void keep_gl_out_of_window_process() {
  if (std::getenv("__EGL_VENDOR_LIBRARY_DIRS") || std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES")) {
    return;
  }
  if (!std::getenv("GDK_GL")) {
    setenv("GDK_GL", "disable", 1);
    gdk_gl_set_here = true;
  }
  setenv("__EGL_VENDOR_LIBRARY_DIRS", "/nonexistent/quorvia-no-egl-vendors", 1);
  eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  unsetenv("__EGL_VENDOR_LIBRARY_DIRS");
}

void scrub_launch_environment(GAppLaunchContext* context) {
  if (gdk_gl_set_here) g_app_launch_context_unsetenv(context, "GDK_GL");
}

compositing_choice decide_compositing() {
  renderer_facts facts;
  if (const char* value = std::getenv("QUORVIA_COMPOSITING")) facts.override = value;
  facts.software_forced = std::getenv("LIBGL_ALWAYS_SOFTWARE") != nullptr;
  const bool settled = facts.override == "on" || facts.override == "off" || facts.software_forced;
  if (!settled) {
    facts.render_node = has_render_node();
    if (facts.render_node) facts.gl_renderer = ask_gl_renderer();
  }
  return choose_compositing(facts);
}

}  // namespace quorvia

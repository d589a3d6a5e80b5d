// GTK 3 + WebKitGTK backend of the main window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/identity.h"
#include "app/launch_address.h"
#include "app/web_policy.h"
#include "bridge/host_bridge.h"
#include "core/start_trace.h"
#include "platform/app.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/launch_environment.h"
#include "resources/resource_table.h"

namespace quorvia {
namespace {

using gtk::gobject_ptr;

void dispatch_to_main(task fn) {
  auto* heap = new task(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<task*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<task*>(data); });
}

class gio_url_opener final : public url_opener {
 public:
  result<unit> open(const std::string& url) override {
    GError* raw = nullptr;
    gtk::gobject_ptr<GAppLaunchContext> launch(g_app_launch_context_new());
    scrub_launch_environment(launch.get());
    const gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), launch.get(), &raw);
    gtk::gerror_ptr err(raw);
    if (!ok) return fail("could not open URL: " + std::string(err ? err->message : "no handler"));
    return unit{};
  }
};

struct reply_unref {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};
using reply_ptr = std::unique_ptr<WebKitScriptMessageReply, reply_unref>;

}  // namespace

struct app::impl {
  app_options options;
  compositing_choice compositing;
  resource_table resources = resource_table::builtin();
  std::string csp;
  gio_url_opener opener;
  std::unique_ptr<credential_store> credentials = make_credential_store();
  sql_bridge sql{user_config_folder(), identity::kDatabaseUrl, identity::kDatabaseFile,
                 cache_migrations()};
  host_bridge bridge{sql, *credentials, opener, dispatch_to_main};

  GtkApplication* application = nullptr;    // owned by app::impl
  std::vector<std::string> pending_routes;  // arrived before the interface first painted
  bool painted = false;
  GtkWidget* window = nullptr;  // owned by GTK once shown
  WebKitWebView* view = nullptr;
  GtkWidget* placeholder = nullptr;  // covers the view until the interface has painted
  guint placeholder_timeout = 0;
  guint icon_timeout = 0;
  gobject_ptr<WebKitWebContext> context;
  gobject_ptr<WebKitUserContentManager> content;
  gulong quit_handler = 0;

  ~impl() {
    if (placeholder_timeout) g_source_remove(placeholder_timeout);
    if (icon_timeout) g_source_remove(icon_timeout);
    if (window) {
      g_signal_handler_disconnect(window, quit_handler);
      gtk_widget_destroy(window);
    }
    if (application) g_object_unref(application);
  }

  result<unit> build();
  void ensure_window();
  void follow_address(const std::string& address);
  void navigate(const std::string& route);
  void serve(WebKitURISchemeRequest* request);
  void on_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void follow_elsewhere(const char* uri, bool new_window);
  void apply_compositing(WebKitSettings* settings);
  GtkWidget* build_placeholder();
  void reveal();
};

namespace {

void finish_with(WebKitURISchemeRequest* request, int status, const char* reason,
                 const std::string& mime, std::string body, const std::string& csp) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  gobject_ptr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);
  gobject_ptr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* self = static_cast<app::impl*>(data);
  auto* nav = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!new_window && judge_navigation(uri ? uri : "", false) == navigation_verdict::stay) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // A WebDriver session starts on about:blank before it is pointed at the interface.
  if (self->options.automation && !new_window && uri && std::string(uri) == "about:blank") {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  self->follow_elsewhere(uri, new_window);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* nav, gpointer data) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(nav));
  static_cast<app::impl*>(data)->follow_elsewhere(uri, true);
  return nullptr;
}

gboolean on_message_signal(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  static_cast<app::impl*>(data)->on_message(value, reply);
  return TRUE;
}

WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<app::impl*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "quorvia");
  webkit_application_info_set_version(info, 0, 2, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
}

// The icon is drawn at 1024 px. Handed over as it is, the toolkit sends the display server
// a four-megapixel icon property and has it scale the image for the icon pixmap: about
// 100 ms of the display server's time, and decoding it takes tens of milliseconds more.
// So a worker thread decodes it and scales it down to the sizes window lists and
// switchers use, a while after the interface has painted, so that none of it competes
// with the first screen; the window gets the list when ready (if it still exists).
// Launchers and docks take the installed icon, which keeps every size.
constexpr int kWindowIconSizes[] = {128, 64, 48, 32, 24, 16};
constexpr guint kWindowIconDelayMs = 1500;

GList* decode_icon_list(const std::string& body) {
  gobject_ptr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  const auto* bytes = reinterpret_cast<const guchar*>(body.data());
  if (!gdk_pixbuf_loader_write(loader.get(), bytes, body.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    return nullptr;
  }
  GdkPixbuf* from = gdk_pixbuf_loader_get_pixbuf(loader.get());
  GList* list = nullptr;
  // Each size from the one before: only the first reduction reads the full image.
  for (int size : kWindowIconSizes) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(from, size, size, GDK_INTERP_BILINEAR);
    if (!scaled) break;
    list = g_list_prepend(list, scaled);
    from = scaled;
  }
  return list;
}

void free_icon_list(gpointer list) { g_list_free_full(static_cast<GList*>(list), g_object_unref); }

void set_window_icon_soon(GtkWindow* window, const resource_table& resources) {
  auto icon = resources.find("/icon.png");
  if (!icon) return;
  GTask* task = g_task_new(
      window, nullptr,
      [](GObject* source, GAsyncResult* done, gpointer) {
        auto* list = static_cast<GList*>(g_task_propagate_pointer(G_TASK(done), nullptr));
        if (list) gtk_window_set_icon_list(GTK_WINDOW(source), list);
        free_icon_list(list);
      },
      nullptr);
  g_task_set_task_data(task, new std::string(std::move(icon->body)),
                       [](gpointer body) { delete static_cast<std::string*>(body); });
  g_task_run_in_thread(task, [](GTask* self, gpointer, gpointer data, GCancellable*) {
    g_task_return_pointer(self, decode_icon_list(*static_cast<const std::string*>(data)),
                          free_icon_list);
  });
  g_object_unref(task);
}

std::string data_folder(const char* base) {
  gtk::gchar_ptr path(g_build_filename(base, identity::kApplicationId, nullptr));
  return path.get();
}

// The welcome screen's and the frame's two background areas (the light theme's canvas
// and the sidebar column), so the window never shows an empty frame while it starts.
gboolean draw_placeholder(GtkWidget* widget, cairo_t* cr, gpointer) {
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  cairo_set_source_rgb(cr, 0xf4 / 255.0, 0xf7 / 255.0, 0xf5 / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0x07 / 255.0, 0x17 / 255.0, 0x13 / 255.0);
  cairo_rectangle(cr, 0, 0, std::min(248.0, width), height);
  cairo_fill(cr);
  return TRUE;
}

// Tells the host once the interface has put its first screen on the page and that
// frame has been painted (the callback after the next animation frame runs past it).
constexpr const char* kFirstPaintScript = R"JS((() => {
  const painted = (rendered) => requestAnimationFrame(() => setTimeout(() => {
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorviaPainted;
    if (h) h.postMessage(`rendered ${Math.round(rendered)} painted ${Math.round(performance.now())} ${window.__quorviaTrace || ''}`);
  }, 0));
  const observer = new MutationObserver(() => {
    const root = document.getElementById('root');
    if (root && root.firstElementChild) {
      observer.disconnect();
      painted(performance.now());
    }
  });
  observer.observe(document, { childList: true, subtree: true });
})();)JS";

// With QUORVIA_TRACE_START, the page notes when it started, fetched and was answered; the
// first-paint message carries the notes.
constexpr const char* kTraceScript = R"JS((() => {
  const f = window.fetch;
  window.__quorviaTrace = '';
  const note = (w) => { window.__quorviaTrace += ` ${w}@${Math.round(performance.now())}`; };
  window.fetch = (...a) => { note('fetch'); return f(...a).then((r) => { note('answer'); return r; }); };
  document.addEventListener('DOMContentLoaded', () => note('dcl'));
  note('start');
})();)JS";

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
  if (start_trace::enabled()) {
    gtk::gchar_ptr page(jsc_value_to_string(webkit_javascript_result_get_js_value(message)));
    start_trace::mark("page ms:", page.get());
  }
  static_cast<app::impl*>(self)->reveal();
}

void trace_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  constexpr const char* names[] = {"started", "redirected", "committed", "finished"};
  start_trace::mark("load", names[event]);
}

// An interface that never signals (a failed load) must not stay hidden.
constexpr guint kPlaceholderLimitMs = 5000;

}  // namespace

void app::impl::apply_compositing(WebKitSettings* settings) {
  if (compositing.on) return;
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

GtkWidget* app::impl::build_placeholder() {
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(draw_placeholder), nullptr);
  return area;
}

void app::impl::reveal() {
  start_trace::mark("reveal");
  if (placeholder_timeout) {
    g_source_remove(placeholder_timeout);
    placeholder_timeout = 0;
  }
  if (!painted) {
    painted = true;
    for (const auto& route : pending_routes) navigate(route);
    pending_routes.clear();
    icon_timeout = g_timeout_add(
        kWindowIconDelayMs,
        [](gpointer self) -> gboolean {
          auto* me = static_cast<impl*>(self);
          me->icon_timeout = 0;
          if (me->window) set_window_icon_soon(GTK_WINDOW(me->window), me->resources);
          return G_SOURCE_REMOVE;
        },
        this);
  }
  if (!placeholder) return;
  gtk_widget_destroy(placeholder);
  placeholder = nullptr;
}

void app::impl::ensure_window() {
  if (window) {
    gtk_window_present(GTK_WINDOW(window));
    return;
  }
  if (auto built = build(); !built) {
    std::fprintf(stderr, "quorvia: %s\n", built.message().c_str());
    g_application_quit(G_APPLICATION(application));
  }
}

void app::impl::navigate(const std::string& route) {
  if (!view) return;
  const std::string script = navigation_script(route);
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Addresses come from other programs; interface_route decides which are followed.
void app::impl::follow_address(const std::string& address) {
  auto route = interface_route(address);
  if (!route) return;
  if (painted) {
    navigate(*route);
  } else {
    pending_routes.push_back(*route);
  }
}

void app::impl::follow_elsewhere(const char* uri, bool new_window) {
  if (!uri) return;
  if (judge_navigation(uri, new_window) == navigation_verdict::open_outside) opener.open(uri);
}

void app::impl::serve(WebKitURISchemeRequest* request) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(identity::kInterfaceOrigin) + "/";
  const char* path = webkit_uri_scheme_request_get_path(request);
  start_trace::mark("serve", path ? path : "");
  auto found = uri.rfind(prefix, 0) == 0 && path ? resources.find(path) : fail("not found");
  if (!found) {
    finish_with(request, 404, "Not Found", "text/plain; charset=utf-8", "Not found", csp);
    return;
  }
  finish_with(request, 200, "OK", found->mime, std::move(found->body), csp);
  start_trace::mark("served", path);
}

void app::impl::on_message(JSCValue* value, WebKitScriptMessageReply* raw_reply) {
  auto reply = std::make_shared<reply_ptr>(webkit_script_message_reply_ref(raw_reply));
  // Only the interface itself may use the host's services.
  const char* page = webkit_web_view_get_uri(view);
  const std::string origin = std::string(identity::kInterfaceOrigin) + "/";
  if (!page || std::string(page).rfind(origin, 0) != 0) {
    webkit_script_message_reply_return_error_message(reply->get(), "not allowed");
    return;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply->get(),
                                                     "malformed message: expected JSON text");
    return;
  }
  gtk::gchar_ptr text(jsc_value_to_string(value));
  auto js = gtk::retain(jsc_value_get_context(value));
  auto shared_js = std::make_shared<gobject_ptr<JSCContext>>(std::move(js));
  bridge.handle(text.get(), [reply, shared_js](result<std::string> answer) {
    if (!answer) {
      webkit_script_message_reply_return_error_message(reply->get(), answer.message().c_str());
      return;
    }
    gobject_ptr<JSCValue> out(jsc_value_new_string(shared_js->get(), answer->c_str()));
    webkit_script_message_reply_return_value(reply->get(), out.get());
  });
}

result<unit> app::impl::build() {
  start_trace::mark("build window");
  csp = content_security_policy(options.api_origin);
  gobject_ptr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_folder(g_get_user_data_dir()).c_str(), "base-cache-directory",
      data_folder(g_get_user_cache_dir()).c_str(), nullptr));
  if (!data) return fail("cannot create the web engine's data store");
  // The refresh cookie comes from the workspace server's origin, a third party to
  // quorvia://app; tracking prevention would drop it.
  webkit_website_data_manager_set_itp_enabled(data.get(), FALSE);

  context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  if (!context) return fail("cannot create the web engine");
  start_trace::mark("web context");
  // One document whose files come from memory and whose API answers are not cacheable:
  // the engine's page and memory caches would only hold memory.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(
      context.get(), identity::kScheme,
      [](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<impl*>(self)->serve(request);
      },
      this, nullptr);
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content.reset(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "quorvia",
                                                                         nullptr);
  g_signal_connect(content.get(), "script-message-with-reply-received::quorvia",
                   G_CALLBACK(on_message_signal), this);
  for (const char* source : {link_interception_script(), kFirstPaintScript, kTraceScript}) {
    if (source == kTraceScript && !start_trace::enabled()) continue;
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }
  g_signal_connect(content.get(), "script-message-received::quorviaPainted", G_CALLBACK(on_painted),
                   this);
  webkit_user_content_manager_register_script_message_handler(content.get(), "quorviaPainted");

  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                      "user-content-manager", content.get(),
                                      "is-controlled-by-automation", options.automation, nullptr));
  if (!view) return fail("cannot create the web view");
  start_trace::mark("web view");
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, options.automation);
  apply_compositing(settings);
  start_trace::mark("settings");
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  if (start_trace::enabled()) {
    g_signal_connect(view, "load-changed", G_CALLBACK(trace_load), nullptr);
  }
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  // The web process starts with the load; the window is built while it does.
  webkit_web_view_load_uri(view, identity::kEntryUrl);
  start_trace::mark("load started");
  // Setting the cookie store launches the network process. Done after the load, it starts
  // beside the web process instead of ahead of it, where both linking the engine at once on
  // a small machine held the page back by about 90 ms. The page reads no cookie before the
  // store is set: this message reaches the network process ahead of the web process's own
  // connection, which the web process asks for only once it has started.
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data.get());
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
  gtk::gchar_ptr cookie_file(
      g_build_filename(data_folder(g_get_user_data_dir()).c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(cookies, cookie_file.get(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return fail("cannot create the main window");
  gtk_widget_set_name(window, identity::kWindowLabel);
  gtk_window_set_role(GTK_WINDOW(window), identity::kWindowLabel);
  gtk_window_set_title(GTK_WINDOW(window), identity::kWindowTitle);
  gtk_window_set_default_size(GTK_WINDOW(window), identity::kInitialWidth,
                              identity::kInitialHeight);
  GdkGeometry hints{};
  hints.min_width = identity::kMinWidth;
  hints.min_height = identity::kMinHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  // The view stays mapped under the placeholder: a hidden view would not paint at all.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
  placeholder = build_placeholder();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), placeholder);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), placeholder, TRUE);
  gtk_container_add(GTK_CONTAINER(window), overlay);
  placeholder_timeout = g_timeout_add(
      kPlaceholderLimitMs,
      [](gpointer self) -> gboolean {
        auto* me = static_cast<impl*>(self);
        me->placeholder_timeout = 0;
        me->reveal();
        return G_SOURCE_REMOVE;
      },
      this);
  quit_handler = g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                                    auto* me = static_cast<impl*>(self);
                                    me->window = nullptr;
                                    me->placeholder = nullptr;  // went with the window
                                    g_application_quit(G_APPLICATION(me->application));
                                  }),
                                  this);
  gtk_window_set_application(GTK_WINDOW(window), application);
  start_trace::mark("window attached");
  gtk_widget_show_all(window);
  start_trace::mark("window shown");
  return unit{};
}

app::app(std::unique_ptr<impl> impl) : impl_(std::move(impl)) {}
app::~app() = default;

result<std::unique_ptr<app>> app::create(const app_options& options) {
  // Decided before any other thread runs: the environment is set here when it is off,
  // which also keeps the web engine's own processes from setting up GL they would not use.
  const compositing_choice compositing = decide_compositing();
  if (!compositing.on) {
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    keep_gl_out_of_window_process();
  }
  g_set_prgname(identity::kApplicationId);
  g_set_application_name(identity::kProductName);
  const bool toolkit = gtk_init_check(nullptr, nullptr);
  if (!toolkit) return fail("no display available: set DISPLAY, or run it under xvfb-run -a");
  start_trace::mark("toolkit ready");
  auto state = std::make_unique<impl>();
  start_trace::mark("host services");
  state->options = options;
  state->compositing = compositing;
  // One running instance per session bus receives the addresses of later launches. Without
  // a session bus (a bare test home) every launch stands alone.
  const char* bus = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  gtk::gchar_ptr bus_socket(g_build_filename(g_get_user_runtime_dir(), "bus", nullptr));
  const bool unique = (bus && *bus) || g_file_test(bus_socket.get(), G_FILE_TEST_EXISTS);
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                              (unique ? 0 : G_APPLICATION_NON_UNIQUE));
  state->application = gtk_application_new(identity::kApplicationId, flags);
  g_signal_connect(state->application, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     static_cast<impl*>(self)->ensure_window();
                   }),
                   state.get());
  g_signal_connect(state->application, "open",
                   G_CALLBACK(+[](GApplication*, GFile** files, gint count, gchar*, gpointer self) {
                     auto* me = static_cast<impl*>(self);
                     me->ensure_window();
                     for (gint i = 0; i < count; ++i) {
                       gtk::gchar_ptr uri(g_file_get_uri(files[i]));
                       if (uri) me->follow_address(uri.get());
                     }
                   }),
                   state.get());
  return std::unique_ptr<app>(new app(std::move(state)));
}

int app::run() {
  std::vector<std::string> args{identity::kProductName};
  args.insert(args.end(), impl_->options.addresses.begin(), impl_->options.addresses.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return g_application_run(G_APPLICATION(impl_->application), static_cast<int>(argv.size()),
                           argv.data());
}

std::filesystem::path user_config_folder() {
  return std::filesystem::path(g_get_user_config_dir()) / identity::kApplicationId;
}

}  // namespace quorvia

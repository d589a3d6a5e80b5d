#pragma once
// The program's window and event loop. One implementation per platform; this
// header is all the rest of the host sees of it.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/render_policy.h"
#include "core/result.h"
#include "core/services.h"

namespace quorvia {

struct app_options {
  bool automation = false;  // let a WebDriver session drive the window
  std::string api_origin;   // the only origin the interface may connect to
  // quorvia: addresses given on the command line; a running instance receives them instead.
  std::vector<std::string> addresses;
};

class app {
 public:
  static result<std::unique_ptr<app>> create(const app_options& options);
  ~app();
  app(const app&) = delete;
  app& operator=(const app&) = delete;

  // Runs until the main window is closed; answers the process exit status. When another
  // instance already runs, hands it the addresses and returns at once.
  int run();

  struct impl;

 private:
  explicit app(std::unique_ptr<impl> impl);
  std::unique_ptr<impl> impl_;
};

// Platform services, also used on their own by the tests.
std::filesystem::path user_config_folder();
std::unique_ptr<credential_store> make_credential_store();
// Looks at this machine's renderer; app::create applies the answer.
compositing_choice decide_compositing();
// Painting without compositing: keeps GL out of the window's own process (see the definition).
// Call before the toolkit starts and before any other thread runs.
void keep_gl_out_of_window_process();

}  // namespace quorvia

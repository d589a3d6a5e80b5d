#include <csignal>
#include <iostream>
#include <thread>

#include "app.hpp"

namespace {

// The signal handler only wakes this waiter; stopping happens on a normal thread.
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

int main(int argc, char** argv) {
  auto args = quorvia::parse_args(argc, argv);
  if (!args) {
    std::cerr << "quorvia-server: " << args.error().message << "\n\n" << quorvia::help_text();
    return 2;
  }
  if (args->show_help) {
    std::cout << quorvia::help_text();
    return 0;
  }
  // Block the stop signals in every thread; one thread waits for them.
  sigset_t signals = stop_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto app = quorvia::App::create(args->settings,
                                  [](const std::string& line) { std::cerr << line << '\n'; });
  if (!app) {
    std::cerr << "quorvia-server: " << app.error().message << '\n';
    return 1;
  }
  auto port = (*app)->bind();
  if (!port) {
    std::cerr << "quorvia-server: " << port.error().message << '\n';
    return 1;
  }
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    (*app)->stop();
  });
  std::cout << "listening on " << (*app)->url() << std::endl;
  bool ok = (*app)->serve();
  if (waiter.joinable()) {
    // Ended without a signal (listen failure): wake the waiter so it can finish.
    if (!ok) pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  }
  std::cerr << "stopped" << std::endl;
  return ok ? 0 : 1;
}

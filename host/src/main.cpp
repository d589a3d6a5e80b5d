// quorvia: the desktop host.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/identity.h"
#include "core/start_trace.h"
#include "platform/app.h"

#ifndef QUORVIA_API_ORIGIN
#error "QUORVIA_API_ORIGIN is set by the build (package.json config.apiOrigin unless given)"
#endif

// Arguments are taken left to right, and the first printing option or unknown one ends the run:
// "--version --bogus" prints the version and answers 0, while the reverse order answers 2. A
// failed create answers 1.
int main(int argc, char** argv) {
  // With tracing on, this first call fixes the zero that later marks are measured from, so it
  // stays ahead of other work.
  quorvia::start_trace::mark("main");
  quorvia::app_options options;
  options.api_origin = QUORVIA_API_ORIGIN;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      options.automation = true;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", quorvia::identity::kProductName, quorvia::identity::kVersion);
      return 0;
    } else if (std::strcmp(argv[i], "--renderer") == 0) {
      const auto choice = quorvia::decide_compositing();
      std::printf("compositing %s: %s\n", choice.on ? "on" : "off", choice.reason.c_str());
      return 0;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "%s — %s %s by %s\nusage: quorvia [--automation] [--version] [--renderer] "
          "[quorvia:ADDRESS]\n",
          quorvia::identity::kProductName, quorvia::identity::kDescription,
          quorvia::identity::kVersion, quorvia::identity::kCompany);
      return 0;
    } else if (std::strncmp(argv[i], "quorvia:", 8) == 0) {
      // Only the eight-character prefix is compared here; the address is kept whole, and app::run
      // passes it to the GTK application as an argument.
      options.addresses.emplace_back(argv[i]);
    } else {
      std::fprintf(stderr, "quorvia: unknown option %s (try --help)\n", argv[i]);
      return 2;
    }
  }
  auto app = quorvia::app::create(options);
  if (!app) {
    std::fprintf(stderr, "quorvia: %s\n", app.message().c_str());
    return 1;
  }
  return (*app)->run();
}

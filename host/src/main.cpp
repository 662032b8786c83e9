// The desktop host's entry point. The build settings come from CMake (see host/CMakeLists.txt),
// so the end-to-end program differs from this one by this translation unit only.

#include "config/app_config.h"
#include "shell/run.h"

#ifndef ORVANE_IDENTIFIER
#error "ORVANE_IDENTIFIER must be set by the build"
#endif

int main(int argc, char** argv) {
  const orvane::host::config::BuildSettings settings{
      .identifier = ORVANE_IDENTIFIER,
      .service_origin = ORVANE_SERVICE_ORIGIN,
      .production_origin = ORVANE_PRODUCTION_ORIGIN,
      .update_endpoint = ORVANE_UPDATE_ENDPOINT,
      .update_pubkey = ORVANE_UPDATE_PUBKEY,
      .require_signed_version = true,
      .allow_automation = ORVANE_ALLOW_AUTOMATION != 0,
      .version = ORVANE_PROGRAM_VERSION,
      .update_ca_file = ORVANE_UPDATE_CA_FILE,
  };
  return orvane::host::run(settings, argc, argv);
}

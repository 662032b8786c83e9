#pragma once
#include "lib/assets.h"

namespace orvane::host {
// The table generated from host/tests/fixtures/web.
const AssetTable& fixture_assets();
}  // namespace orvane::host

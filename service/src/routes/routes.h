/*
 * Declares one registration function per group of routes and runs them all on the same App, auth
 * first, people last.
 */
#pragma once
#include "http/app.h"

namespace orvane::service {

void register_auth_routes(App& app);
void register_account_routes(App& app);
void register_item_routes(App& app);
void register_people_routes(App& app);

inline void register_all_routes(App& app) {
  register_auth_routes(app);
  register_account_routes(app);
  register_item_routes(app);
  register_people_routes(app);
}

}  // namespace orvane::service

#pragma once
#include "gtd/items.h"
#include "http/app.h"

namespace orvane::service {

inline Actor actor_of(const Context& ctx) {
  return {ctx.account->id, ctx.account->name, ctx.account->timezone};
}

inline json to_array(std::vector<json>&& items) {
  json out = json::array();
  for (auto& item : items) out.push_back(std::move(item));
  return out;
}

// Runs a change in one transaction: committed only when it succeeds, so a refused
// request leaves nothing half-written.
template <class F>
Result<json> in_transaction(Context& ctx, F&& f) {
  Transaction tx(ctx.db);
  Result<json> result = f();
  if (result) tx.commit();
  return result;
}

}  // namespace orvane::service

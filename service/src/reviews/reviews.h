#pragma once
// Reviews of one account: items of type `review` whose subtype is the kind and whose
// period is the day, ISO week or month they cover. One review per kind and period: a
// second start returns the first. A review moves draft → active → completed; completing
// keeps the period's evidence as its snapshot, and a correction reopens it to active.
// Every change is in the review's history, whole texts included, so a reopened and
// corrected review still shows what it said before.
#include <string>

#include "items/items.h"
#include "reviews/kinds.h"
#include "reviews/sections.h"

namespace orvane::service {

struct StartedReview {
  Item review;
  bool created = false;
};

// Body: `kind`, optionally `date` (a day inside the period; the account's today when
// absent).
Result<StartedReview> start_review(Items& items, const json& body, Language language);

// A review of this account with its kind and period (404 / 400 messages otherwise).
struct LoadedReview {
  Item review;
  ReviewKind kind;
  Period period;
};
Result<LoadedReview> load_review(Items& items, const std::string& id);

// {"review": …, "sections": […]} as JSON text.
Result<std::string> read_review(Items& items, const std::string& id, Language language);

Result<Item> save_review_content(Items& items, const std::string& id, const json& body);
Result<Item> activate_review(Items& items, const std::string& id);
// Body: `content`, optionally `decisions`.
Result<Item> complete_review(Items& items, const std::string& id, const json& body,
                             Language language);
Result<Item> reopen_review(Items& items, const std::string& id);

}  // namespace orvane::service

// Reviews: start one per kind and period, read it with its sections, save, start,
// complete, reopen, and the day closing's suggestion.
#include "reviews/routes.h"

#include "http/app.h"
#include "items/item_json.h"
#include "reviews/reviews.h"
#include "reviews/suggestion.h"

namespace orvane::service {

namespace {

// Reads the caller without testing for one, so it suits only handlers that run with a caller
// present.
Items items_of(Context& ctx) {
  return Items(ctx.db, {ctx.caller->account_id, ctx.caller->actor_name(), ctx.caller->timezone});
}

Language language(const Context& ctx) {
  return language_of(ctx.caller->locale);
}

// The extra text goes in raw before the closing brace, so it must be valid JSON members starting
// with a comma, such as ,"created":true.
Answer item_answer(const Item& item, std::string more = "") {
  return Answer::text("{\"item\":" + item_json(item) + more + "}");
}

// Runs a change inside one transaction and commits only when it succeeds. A failure halfway, such
// as a snapshot that fails after the content was saved, returns its error with nothing committed.
template <class F>
Result<Answer> change(Context& ctx, F&& f) {
  Transaction tx(ctx.db);
  Items items = items_of(ctx);
  Result<Answer> result = f(items);
  if (result) tx.commit();
  return result;
}

Result<Answer> start(Context& ctx) {
  return change(ctx, [&](Items& items) -> Result<Answer> {
    const StartedReview started = TRY(start_review(items, ctx.body, language(ctx)));
    return item_answer(started.review,
                       std::string(",\"created\":") + (started.created ? "true" : "false"));
  });
}

// Opens no transaction of its own, as reading a review writes nothing.
Result<Answer> read(Context& ctx) {
  Items items = items_of(ctx);
  std::string text = TRY(read_review(items, ctx.path_param(1), language(ctx)));
  return Answer::text(std::move(text));
}

// Turns a function taking the items and a review id into a route handler. The function is a
// template argument, so each use is a plain handler; operations that also need the body or the
// language have their own.
template <auto Fn>
Result<Answer> review_op(Context& ctx) {
  return change(ctx, [&](Items& items) -> Result<Answer> {
    const Item review = TRY(Fn(items, ctx.path_param(1)));
    return item_answer(review);
  });
}

Result<Answer> save(Context& ctx) {
  return change(ctx, [&](Items& items) -> Result<Answer> {
    const Item review = TRY(save_review_content(items, ctx.path_param(1), ctx.body));
    return item_answer(review);
  });
}

Result<Answer> complete(Context& ctx) {
  return change(ctx, [&](Items& items) -> Result<Answer> {
    const Item review = TRY(complete_review(items, ctx.path_param(1), ctx.body, language(ctx)));
    return item_answer(review);
  });
}

}  // namespace

// The pattern's one group is the review id, which handlers read as path_param(1). It excludes
// slashes, so an id cannot swallow a suffix such as /complete.
void register_review_routes(App& app, std::optional<ChatModel> model) {
  const std::string review = R"(/api/reviews/([^/]+))";
  app.route("POST", "/api/reviews", Scope::Account, start);
  app.route("GET", review, Scope::Account, read);
  app.route("PATCH", review, Scope::Account, save);
  app.route("POST", review + "/activate", Scope::Account, review_op<activate_review>);
  app.route("POST", review + "/complete", Scope::Account, complete);
  app.route("POST", review + "/reopen", Scope::Account, review_op<reopen_review>);
  // Reads only, and may wait for the model: on a reader, never holding up the writer.
  app.route(
      "POST", review + "/suggest", Scope::Account,
      [model = std::move(model)](Context& ctx) -> Result<Answer> {
        Items items = items_of(ctx);
        // The lambda owns the model it was given, which may be empty, and passes it on with each
        // request.
        const ClosingSuggestion s =
            TRY(suggest_closing(items, ctx.path_param(1), ctx.body, language(ctx), model));
        return json{{"suggestion", s.to_json()}};
      },
      DbAccess::Reader);
}

}  // namespace orvane::service

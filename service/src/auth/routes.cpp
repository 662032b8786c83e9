// Sign-in by e-mail code: challenges, login, logout.
#include "auth/routes.h"

#include "http/app.h"

namespace orvane::service {

namespace {

std::string session_cookie(const std::string& value, std::int64_t max_age, bool secure) {
  std::string c = std::string(kSessionCookie) + "=" + value +
                  "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" + std::to_string(max_age);
  if (secure) c += "; Secure";
  return c;
}

std::optional<std::string> text_field(const json& body, const char* key) {
  if (!body.contains(key) || !body[key].is_string()) return std::nullopt;
  return body[key].get<std::string>();
}

Result<Answer> config(Context& ctx) {
  return json{{"mode", ctx.config.auth == AuthMode::Local ? "local" : "email"}};
}

}  // namespace

void register_auth_routes(App& app, CodeKey key) {
  app.set_session_resolver([](Database& db, const std::string& token) -> std::optional<Caller> {
    auto account = session_account(db, token);
    if (!account) return std::nullopt;
    return Caller{account->id,     account->email,    account->name,
                  account->locale, account->timezone, std::nullopt};
  });
  app.route("GET", "/api/auth/config", Scope::Public, config);
  app.route("POST", "/api/auth/challenges", Scope::Public, [key](Context& ctx) -> Result<Answer> {
    const ChallengeRequest request{text_field(ctx.body, "email"), text_field(ctx.body, "locale"),
                                   ctx.req.remote_addr};
    const Delivery delivery =
        ctx.config.auth == AuthMode::Local ? Delivery::ShowCode : Delivery::Mail;
    // The code on the page is the whole sign-in: only a page of this machine, talking to
    // this machine, may be shown one (not a rebound name, not a request through a proxy).
    if (delivery == Delivery::ShowCode && !ctx.from_this_machine())
      return fail(403, "O código de acesso local só é mostrado neste computador.");
    const Challenge c = TRY(create_challenge(ctx.db, key, request, delivery));
    json out = {{"id", c.id}, {"email", c.email}, {"expires_at", c.expires_at}};
    if (delivery == Delivery::ShowCode && c.code) out["local_code"] = *c.code;
    return out;
  });
  app.route("POST", "/api/auth/login", Scope::Public, [key](Context& ctx) -> Result<Answer> {
    const SignedIn s =
        TRY(login(ctx.db, key, text_field(ctx.body, "id"), text_field(ctx.body, "code")));
    ctx.res.set_header("Set-Cookie", session_cookie(s.token, s.max_age_s, ctx.secure()));
    return json{{"account", s.account.to_json()}};
  });
  // The same cookie the session check reads, so logout ends the session in use.
  app.route("POST", "/api/auth/logout", Scope::Public, [](Context& ctx) -> Result<Answer> {
    end_session(ctx.db, ctx.session_token());
    ctx.res.set_header("Set-Cookie", session_cookie("", 0, ctx.secure()));
    return json::object();
  });
}

}  // namespace orvane::service

// Sign-in by e-mail code: challenges, login, logout.
#include "auth/routes.h"

#include <cstdio>

#include "http/app.h"
#include "mail/sign_in_mail.h"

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

constexpr const char* kDeliveryFailed =
    "Não foi possível enviar o e-mail. Aguarde um minuto e tente novamente.";
constexpr const char* kNotSaved = "Não foi possível salvar a alteração. Tente novamente.";
// An e-mail address and a language, or a challenge id and six digits.
constexpr std::size_t kSignInBodyLimit = 64 * 1024;

Result<Answer> config(Context& ctx) {
  return json{{"mode", ctx.config.auth == AuthMode::Local ? "local" : "email"}};
}

}  // namespace

void register_auth_routes(App& app, CodeKey key, std::optional<SmtpServer> mail) {
  app.set_session_resolver([](Database& db, const std::string& token) -> std::optional<Caller> {
    auto account = session_account(db, token);
    if (!account) return std::nullopt;
    return Caller{account->id,     account->email,    account->name,
                  account->locale, account->timezone, std::nullopt};
  });
  app.route("GET", "/api/auth/config", Scope::Public, config);
  // A reader, not the writer's batch: the mail may take seconds and must not hold up the
  // changes of everyone else. The challenge is written on its own, before the mail.
  app.route(
      "POST", "/api/auth/challenges", Scope::Public,
      [&app, key, mail](Context& ctx) -> Result<Answer> {
        const ChallengeRequest request{text_field(ctx.body, "email"),
                                       text_field(ctx.body, "locale"), ctx.client_address()};
        const Delivery delivery =
            ctx.config.auth == AuthMode::Local ? Delivery::ShowCode : Delivery::Mail;
        // The code on the page is the whole sign-in: only a page of this machine, talking
        // to this machine, may be shown one (not a rebound name, not a request through a
        // proxy).
        if (delivery == Delivery::ShowCode && !ctx.from_this_machine())
          return fail(403, "O código de acesso local só é mostrado neste computador.");
        if (delivery == Delivery::Mail && !mail) return fail(503, kDeliveryFailed);
        Result<Challenge> made = fail(500, kNotSaved);
        auto saved =
            app.pool().write([&](Database& db) { made = create_challenge(db, key, request); });
        if (!saved) return fail(500, kNotSaved);
        const Challenge c = TRY(std::move(made));
        if (delivery == Delivery::Mail) {
          auto sent = send_mail(*mail, sign_in_mail(c.email, c.locale, c.code, c.expires_at));
          if (!sent) {
            std::fprintf(stderr, "orvane-service: sign-in mail not sent: %s\n",
                         sent.error().c_str());
            (void)app.pool().write([&](Database& db) { withdraw_challenge(db, c.id); });
            return fail(503, kDeliveryFailed);
          }
        }
        json out = {{"id", c.id}, {"email", c.email}, {"expires_at", c.expires_at}};
        if (delivery == Delivery::ShowCode) out["local_code"] = c.code;
        return out;
      },
      DbAccess::Reader, kSignInBodyLimit);
  app.route(
      "POST", "/api/auth/login", Scope::Public,
      [key](Context& ctx) -> Result<Answer> {
        const SignedIn s =
            TRY(login(ctx.db, key, text_field(ctx.body, "id"), text_field(ctx.body, "code")));
        ctx.res.set_header("Set-Cookie", session_cookie(s.token, s.max_age_s, ctx.secure()));
        return json{{"account", s.account.to_json()}};
      },
      DbAccess::ByMethod, kSignInBodyLimit);
  // The same cookie the session check reads, so logout ends the session in use.
  app.route("POST", "/api/auth/logout", Scope::Public, [](Context& ctx) -> Result<Answer> {
    end_session(ctx.db, ctx.session_token());
    ctx.res.set_header("Set-Cookie", session_cookie("", 0, ctx.secure()));
    return json::object();
  });
}

}  // namespace orvane::service

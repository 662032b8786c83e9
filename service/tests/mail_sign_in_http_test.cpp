// Sign-in codes by e-mail: the real service in "email" mode against a loopback SMTP sink.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "db_peek.h"
#include "service_process.h"
#include "smtp_sink.h"

using namespace orvane::test;

namespace {

constexpr const char* kPassword = "pw-for-the-sink";

// The password travels in the environment by default, while the other mail settings go as flags.
// Passing an empty env leaves it out, so a test can supply the password by another route through
// extra. The sink must already be listening, because its port is written into the arguments here.
ServiceProcess::Options email_mode(const SmtpSink& sink, std::vector<std::string> extra = {},
                                   std::vector<std::string> env = {"ORVANE_SMTP_PASSWORD=" +
                                                                   std::string(kPassword)}) {
  std::vector<std::string> args = {"--smtp-host", "127.0.0.1",
                                   "--smtp-port", std::to_string(sink.port()),
                                   "--smtp-tls",  "none",
                                   "--smtp-user", "codes@orvane.test",
                                   "--smtp-from", "Orvane <codes@orvane.test>"};
  args.insert(args.end(), extra.begin(), extra.end());
  return {.web_dir = std::nullopt, .auth = "email", .args = args, .env = env};
}

// The word boundaries accept only a run of exactly six digits: "482913" matches, while an
// eight-digit number does not. The first match wins, and text without one gives an empty string,
// which callers catch by checking the length.
std::string code_in(const std::string& text) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(R"(\b(\d{6})\b)")) ? m[1].str() : "";
}

class MailSignInTest : public ::testing::Test {
 protected:
  // Declaration order matters: members are built top to bottom, so the sink has its port before
  // email_mode reads it, and the service exists before the session that talks to it. Destruction
  // runs the other way, so the sink outlives the service.
  SmtpSink sink;
  ServiceProcess service{email_mode(sink)};
  Session session{service};
};

struct LanguageCase {
  // The subject is compared as a prefix only; the code line and validity may stand anywhere in the
  // text part.
  std::string locale, subject, code_line, validity;
};

TEST_F(MailSignInTest, TheCodeArrivesInTheChosenLanguageAndSignsIn) {
  // The Portuguese subject is checked just for the opening of a Base64 encoded word, the form mail
  // headers use for non-ASCII text.
  const std::vector<LanguageCase> cases = {
      {"en", "Your Orvane access code", "Your access code:", "Valid for 10 minutes, once only"},
      {"pt-BR", "=?UTF-8?B?", "Seu código de acesso:", "Válido por 10 minutos, uma única vez"},
  };
  // The sink keeps its mails across the loop, so the number to wait for grows: 1 in the first
  // round, 2 in the second.
  std::size_t sent = 0;
  for (const auto& c : cases) {
    const std::string email = c.locale == "en" ? "person@example.com" : "pessoa@example.com";
    Reply r = session.post("/api/auth/challenges", {{"email", email}, {"locale", c.locale}});
    ASSERT_EQ(r.status, 200) << r.text;
    // In email mode the code must not come back in the reply, or asking for it would be enough to
    // sign in without reading the mail.
    EXPECT_FALSE(r.body.contains("local_code"));
    // Stops the test on a missing mail, since back() on an empty list is undefined.
    ASSERT_TRUE(sink.wait_for(++sent));
    const SunkMail mail = sink.mails().back();
    EXPECT_EQ(mail.rcpt, std::vector<std::string>{email});
    EXPECT_EQ(mail.from, "codes@orvane.test");
    EXPECT_EQ(mail.auth_user, "codes@orvane.test");
    EXPECT_EQ(mail.auth_password, kPassword);
    EXPECT_EQ(mail.header("To"), "<" + email + ">");
    EXPECT_EQ(mail.header("Subject").rfind(c.subject, 0), 0u) << mail.header("Subject");
    const std::string text = mail.part("text/plain");
    const std::string html = mail.part("text/html");
    EXPECT_NE(text.find(c.code_line), std::string::npos) << text;
    EXPECT_NE(text.find(c.validity), std::string::npos) << text;
    // The expiry the page was told, as a time of day in the mail.
    const std::string expires = r.body["expires_at"];
    // Characters 11 to 15 of an ISO time are hours and minutes: "2025-01-10T15:00:00Z" gives
    // "15:00".
    EXPECT_NE(text.find(expires.substr(11, 5) + " UTC"), std::string::npos) << text;
    const std::string code = code_in(text);
    ASSERT_EQ(code.size(), 6u) << text;
    EXPECT_NE(html.find(code), std::string::npos);
    EXPECT_NE(html.find(c.code_line), std::string::npos);

    // Signing in takes the challenge id from the reply together with the code from the mail;
    // neither is sent alone.
    Reply login = session.post("/api/auth/login", {{"id", r.body["id"]}, {"code", code}});
    ASSERT_EQ(login.status, 200) << login.text;
    // The locale is given only when the code is requested, so it has to be carried from the
    // challenge to the account.
    EXPECT_EQ(login.body["account"]["locale"], c.locale);
  }
}

TEST_F(MailSignInTest, ARefusedMailAnswers503AndLeavesNoCodeThatCanSignIn) {
  sink.set_refusing(true);
  Reply r =
      session.post("/api/auth/challenges", {{"email", "nobody@example.com"}, {"locale", "en"}});
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body["error"],
            "Não foi possível enviar o e-mail. Aguarde um minuto e tente novamente.");
  EXPECT_FALSE(r.body.contains("id"));
  EXPECT_FALSE(r.body.contains("local_code"));
  // One request makes one delivery attempt: a refusal is reported at once, not retried behind the
  // reply.
  EXPECT_EQ(sink.attempts(), 1u);
  EXPECT_TRUE(sink.mails().empty());
  {
    // The block closes this view of the database before the next challenge makes the service write
    // again.
    DbPeek db(service.data_dir());
    // The row stays for the limits, but no code is kept and no attempt is left.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM challenges WHERE email = 'nobody@example.com'"), 1);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM challenges WHERE code_hash <> ''"), 0);
    // The 503 reply held no id, so it is read from the table, which must hold just the one row
    // here.
    const std::string id = db.text("SELECT id FROM challenges");
    // Even with the right id, each guess must get 401, since the row has no code hash to match.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(session.post("/api/auth/login", {{"id", id}, {"code", "123456"}}).status, 401);
  }
  // Once the server takes mail again, the same address gets a code.
  sink.set_refusing(false);
  EXPECT_EQ(session.post("/api/auth/challenges", {{"email", "nobody@example.com"}}).status, 200);
  EXPECT_TRUE(sink.wait_for(1));
}

TEST_F(MailSignInTest, TheLimitsHoldAndNoMailGoesOutPastThem) {
  // Refused deliveries count: a failing mail server is not asked again and again.
  sink.set_refusing(true);
  // These two failures use up part of the address's allowance: 2 refused + 3 delivered = 5, and
  // the sixth request is turned away.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(session.post("/api/auth/challenges", {{"email", "busy@example.com"}}).status, 503);
  sink.set_refusing(false);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(session.post("/api/auth/challenges", {{"email", "busy@example.com"}}).status, 200);
  Reply over = session.post("/api/auth/challenges", {{"email", "busy@example.com"}});
  EXPECT_EQ(over.status, 429);
  EXPECT_EQ(over.body["error"], "Aguarde alguns minutos antes de solicitar outro código.");
  // Still five after six requests, so the last one was stopped before reaching the mail server;
  // three mails are the five attempts less the two refusals.
  EXPECT_EQ(sink.attempts(), 5u);
  EXPECT_EQ(sink.mails().size(), 3u);
}

TEST(MailSettings, ThePasswordFileMustBePrivateAndIsUsed) {
  SmtpSink sink;
  const auto dir = make_temp_dir("orvane-smtp-password");
  const auto file = dir / "smtp-password";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the mode
  // changes and the service starts. The newline must not become part of the password, as the check
  // at the end shows.
  std::ofstream(file) << "from-the-file\n";
  ::chmod(file.c_str(), 0644);
  const std::vector<std::string> args = {"--listen",
                                         "127.0.0.1:0",
                                         "--data",
                                         (dir / "data").string(),
                                         "--auth",
                                         "email",
                                         "--smtp-host",
                                         "127.0.0.1",
                                         "--smtp-port",
                                         std::to_string(sink.port()),
                                         "--smtp-tls",
                                         "none",
                                         "--smtp-user",
                                         "u",
                                         "--smtp-from",
                                         "codes@orvane.test",
                                         "--smtp-password-file",
                                         file.string()};
  // Mode 0644 lets group and others read the file, so the program has to exit with 2 instead of
  // serving.
  ProgramRun refused = run_service_program(args);
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_NE(refused.output.find("readable by others"), std::string::npos) << refused.output;

  ::chmod(file.c_str(), 0600);
  // The empty env drops the default password, leaving the file as the only source these options
  // name.
  ServiceProcess service(email_mode(sink, {"--smtp-password-file", file.string()}, {}));
  Session session(service);
  ASSERT_EQ(session.post("/api/auth/challenges", {{"email", "f@example.com"}}).status, 200);
  ASSERT_TRUE(sink.wait_for(1));
  EXPECT_EQ(sink.mails()[0].auth_password, "from-the-file");
  std::filesystem::remove_all(dir);
}

TEST(MailSettings, UnsafeOrMissingMailSettingsStopTheStart) {
  const auto dir = make_temp_dir("orvane-smtp-settings");
  const std::vector<std::string> base = {
      "--listen", "127.0.0.1:0", "--data", (dir / "data").string(), "--auth", "email"};
  struct Case {
    std::vector<std::string> more;
    // A fragment that has to appear in the program's output, not the whole message.
    std::string says;
  };
  // The first case adds nothing to the base flags. The second turns TLS off for a host that is not
  // loopback. The third also lacks host and sender, yet the password flag is what must be
  // reported.
  const std::vector<Case> cases = {
      {{}, "--auth email needs --smtp-host and --smtp-from"},
      {{"--smtp-host", "mail.example.com", "--smtp-from", "a@example.com", "--smtp-tls", "none"},
       "--smtp-tls none only for a mail relay on this machine"},
      {{"--smtp-password", "x"}, "never a flag"},
  };
  for (const auto& c : cases) {
    auto args = base;
    args.insert(args.end(), c.more.begin(), c.more.end());
    ProgramRun run = run_service_program(args);
    EXPECT_EQ(run.exit_code, 2) << c.says;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

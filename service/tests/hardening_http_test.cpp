// The service's own guards, against the real program: a private data folder whatever
// made it, one cookie for the session check and logout, sign-in codes under a key kept
// beside the database, and size limits on item texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "db_peek.h"
#include "service_process.h"

using namespace orvane::test;
namespace fs = std::filesystem;

namespace {

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(DataFolder, FolderAndFilesArePrivateWhateverMadeThem) {
  // As a launcher's `mkdir -p` under a usual umask leaves them: readable by everyone.
  const fs::path root = make_temp_dir("orvane-private");
  const fs::path data = root / "data";
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  {
    std::ofstream(data / "orvane.db");  // an empty file: SQLite makes a database of it
  }
  fs::permissions(data / "orvane.db", fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
  {
    ServiceProcess service(root, {});
    Session s(service);
    s.sign_in("private@example.com");
    s.create({{"type", "action"}, {"title", "Algo privado"}});
    EXPECT_EQ(mode_of(data), 0700u);
    for (const char* name : {"orvane.db", "orvane.db-wal", "orvane.db-shm", "sign-in.key"})
      EXPECT_EQ(mode_of(data / name), 0600u) << name;
  }
  fs::remove_all(root);
}

TEST(Cookies, SessionCheckAndLogoutUseTheSameOfTwoSessionCookies) {
  ServiceProcess service;
  Session first(service), second(service);
  first.sign_in("first@example.com");
  second.sign_in("second@example.com");
  Session both(service);
  both.cookie = first.cookie + "; " + second.cookie;
  Reply me = both.get("/api/me");
  ASSERT_EQ(me.status, 200);
  const std::string in_use = me.body["account"]["email"];
  EXPECT_EQ(in_use, "first@example.com");
  ASSERT_EQ(both.post("/api/auth/logout", nullptr).status, 200);
  // The session the check used has ended; the other one is untouched.
  EXPECT_EQ(both.get("/api/me").status, 401);
  EXPECT_EQ(first.get("/api/me").status, 401);
  EXPECT_EQ(second.get("/api/me").status, 200);
}

TEST(SignInCodes, AreCheckedWithTheKeyInTheDataFolder) {
  const fs::path root = make_temp_dir("orvane-key");
  auto service = std::make_unique<ServiceProcess>(root, ServiceProcess::Options{});
  Session s(*service);
  Reply c = s.post("/api/auth/challenges", {{"email", "key@example.com"}});
  ASSERT_EQ(c.status, 200);
  const fs::path key = root / "data" / "sign-in.key";
  std::string saved;
  {
    std::ifstream in(key, std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_EQ(saved.size(), 32u);
  service->stop();

  // The database and the code alone are not enough: with another key the code fails.
  {
    std::ofstream out(key, std::ios::binary | std::ios::trunc);
    out << std::string(32, 'x');
  }
  service = std::make_unique<ServiceProcess>(root, ServiceProcess::Options{});
  Session again(*service);
  const json login = {{"id", c.body["id"]}, {"code", c.body["local_code"]}};
  EXPECT_EQ(again.post("/api/auth/login", login).status, 401);
  service->stop();
  {
    std::ofstream out(key, std::ios::binary | std::ios::trunc);
    out << saved;
  }
  service = std::make_unique<ServiceProcess>(root, ServiceProcess::Options{});
  Session restored(*service);
  EXPECT_EQ(restored.post("/api/auth/login", login).status, 200);
  service.reset();
  fs::remove_all(root);
}

TEST(ItemTexts, SizeLimitsAreTheSameOnCreateAndEdit) {
  ServiceProcess service;
  Session s(service);
  s.sign_in("limits@example.com");
  json item = s.create({{"type", "action"}, {"title", "Curto"}});
  struct Case {
    std::string field;
    std::size_t allowed;
    std::string error;
  } cases[] = {
      {"title", 500, "Título acima de 500 caracteres."},
      {"content", 200000, "Conteúdo acima de 200.000 caracteres."},
      {"outcome", 10000, "Campo outcome acima de 10.000 caracteres."},
      {"source_url", 2048, "Campo source_url acima de 2.048 caracteres."},
  };
  for (const auto& c : cases) {
    // Counted in characters, not bytes: "ç" is two bytes and one character.
    std::string fits;
    for (std::size_t i = 0; i < c.allowed; ++i) fits += "ç";
    const std::string over = fits + "a";
    json create = {{"type", "action"}, {"title", "Limite"}};
    create[c.field] = over;
    Reply refused = s.post("/api/items", create);
    EXPECT_EQ(refused.status, 400) << c.field;
    EXPECT_EQ(refused.body["error"], c.error) << c.field;
    Reply edit = s.patch("/api/items/" + item["id"].get<std::string>(),
                         {{"revision", item["revision"]}, {c.field, over}});
    EXPECT_EQ(edit.status, 400) << c.field;
    EXPECT_EQ(edit.body["error"], c.error) << c.field;
    create[c.field] = fits;
    EXPECT_EQ(s.post("/api/items", create).status, 200) << c.field;
    Reply ok = s.patch("/api/items/" + item["id"].get<std::string>(),
                       {{"revision", item["revision"]}, {c.field, fits}});
    EXPECT_EQ(ok.status, 200) << c.field;
    item = ok.body["item"];
  }
}

}  // namespace

/*
 * Tests saving text as a download, first through downloads::save with a folder the test names,
 * then through save_text, which is handed shell::downloads_folder to find the folder. Each test
 * works in a TempFolder that is deleted at its end, and saved_or_error folds name and error into
 * one string so that a table can hold both outcomes. Two tests change state of the whole process:
 * the file-size limit is put back afterwards, while the HOME and XDG_CONFIG_HOME variables stay
 * set.
 */
#include "lib/downloads.h"
#include "lib/save_text.h"
#include "shell/user_folders.h"

#include <sys/resource.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace orvane::host {
namespace {

namespace fs = std::filesystem;
// downloads::save gives this one message for a refused name, a folder it cannot create, no free
// number and a failed write alike.
constexpr std::string_view kCannotSave = "Não foi possível salvar o arquivo em Downloads.";

// Owns a fresh folder for one test and removes it with all its contents.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "orvane-downloads-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the pattern has to be a writable string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The prefix keeps a failure from passing for a saved name.
std::string saved_or_error(const std::expected<std::string, std::string>& result) {
  return result ? *result : "error: " + result.error();
}

TEST(DownloadsSave, NeverOverwritesAndNumbersNewNames) {
  TempFolder folder;
  EXPECT_EQ(saved_or_error(downloads::save(folder.path(), "orvane-export.json", "one")),
            "orvane-export.json");
  EXPECT_EQ(saved_or_error(downloads::save(folder.path(), "orvane-export.json", "two")),
            "orvane-export (1).json");
  EXPECT_EQ(saved_or_error(downloads::save(folder.path(), "orvane-export.json", "three")),
            "orvane-export (2).json");
  EXPECT_EQ(read_file(folder.path() / "orvane-export.json"), "one");
  EXPECT_EQ(read_file(folder.path() / "orvane-export (1).json"), "two");
  EXPECT_EQ(read_file(folder.path() / "orvane-export (2).json"), "three");

  // Only the last extension is split off.
  EXPECT_EQ(saved_or_error(downloads::save(folder.path(), "archive.tar.json", "a")),
            "archive.tar.json");
  EXPECT_EQ(saved_or_error(downloads::save(folder.path(), "archive.tar.json", "b")),
            "archive.tar (1).json");
}

TEST(DownloadsSave, ChecksTheWantedName) {
  TempFolder folder;
  // 197 letters and the three characters of .md make 200, the longest name accepted; the next one,
  // at 201, is refused.
  const std::string name_200 = std::string(197, 'n') + ".md";
  const std::string name_201 = std::string(198, 'n') + ".md";
  // Refusals cover a foreign or upper-case extension, a leading dot, an empty name, path
  // separators and a NUL byte. The NUL case gives its length of 8, since the string would
  // otherwise end after the first letter.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"notes.md", "notes.md"},
      {"Relatório semanal.md", "Relatório semanal.md"},
      {name_200, name_200},
      {name_201, "error: " + std::string(kCannotSave)},
      {"export.txt", "error: " + std::string(kCannotSave)},
      {"export.JSON", "error: " + std::string(kCannotSave)},
      {"export.json.bak", "error: " + std::string(kCannotSave)},
      {".json", "error: " + std::string(kCannotSave)},
      {".hidden.md", "error: " + std::string(kCannotSave)},
      {"", "error: " + std::string(kCannotSave)},
      {"../escape.json", "error: " + std::string(kCannotSave)},
      {"a\\b.json", "error: " + std::string(kCannotSave)},
      {std::string("a\0b.json", 8), "error: " + std::string(kCannotSave)},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(saved_or_error(downloads::save(folder.path(), name, "x")), expected) << name;
  // The error alone would not show that nothing was written one level up.
  EXPECT_FALSE(fs::exists(folder.path().parent_path() / "escape.json"));
}

TEST(DownloadsSave, CreatesMissingFoldersAndEmptyFiles) {
  TempFolder folder;
  const fs::path nested = folder.path() / "a" / "b" / "Downloads";
  EXPECT_EQ(saved_or_error(downloads::save(nested, "empty.json", "")), "empty.json");
  EXPECT_TRUE(fs::is_regular_file(nested / "empty.json"));
  EXPECT_EQ(fs::file_size(nested / "empty.json"), 0u);

  // A folder that cannot be created (a file stands in its way).
  std::ofstream(folder.path() / "blocker") << "x";
  EXPECT_EQ(saved_or_error(downloads::save(folder.path() / "blocker" / "Downloads", "x.json", "x")),
            "error: " + std::string(kCannotSave));
}

TEST(DownloadsSave, GivesUpAfterNumber9999) {
  TempFolder folder;
  std::ofstream(folder.path() / "full.md");
  // With full.md itself this takes 10000 names, so no number up to 9999 is left.
  for (int n = 1; n <= 9999; ++n)
    std::ofstream(folder.path() / ("full (" + std::to_string(n) + ").md"));
  EXPECT_EQ(saved_or_error(downloads::save(folder.path(), "full.md", "x")),
            "error: " + std::string(kCannotSave));
  // One free number is found.
  fs::remove(folder.path() / "full (5000).md");
  // The search takes the first gap, not a number after the highest one.
  EXPECT_EQ(saved_or_error(downloads::save(folder.path(), "full.md", "x")), "full (5000).md");
}

TEST(DownloadsSave, LeavesNoPartialFileWhenWritingFails) {
  TempFolder folder;
  // A file-size limit makes the write fail half way, as a full disk would.
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write fails with an error instead, and the code under test can react to it.
  auto* previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  // Only the soft limit is lowered, because an unprivileged process cannot raise a lowered hard
  // limit again. The 100000 bytes below run well past 4096.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is checked only after the limit is back, since the limit holds for every regular
  // file this process writes.
  const auto result = downloads::save(folder.path(), "big.json", std::string(100'000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(saved_or_error(result), "error: " + std::string(kCannotSave));
  EXPECT_FALSE(fs::exists(folder.path() / "big.json"));
  // An empty folder also rules out a leftover under some temporary name.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(SaveText, WritesIntoTheUsersDownloadFolder) {
  // GLib reads the user's folders once per process; point them at a fresh home first.
  TempFolder home;
  fs::create_directories(home.path() / "config");
  // GLib expands $HOME in this file, so the downloads folder becomes Incoming inside the temporary
  // home.
  std::ofstream(home.path() / "config" / "user-dirs.dirs")
      << "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n";
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);

  // Incoming does not exist yet, so this save also has to create it.
  EXPECT_EQ(saved_or_error(
                save_text("main", "{\"items\":[]}", "orvane-export.json", shell::downloads_folder)),
            "orvane-export.json");
  EXPECT_EQ(read_file(home.path() / "Incoming" / "orvane-export.json"), "{\"items\":[]}");
  EXPECT_EQ(
      saved_or_error(save_text("main", "# Notes", "orvane-export.md", shell::downloads_folder)),
      "orvane-export.md");

  // save_text turns these down with its own message: a label other than main, a name with a path
  // in it, and a text one byte over 64 MiB (64 * 1024 * 1024 = 67108864).
  const std::vector<std::tuple<std::string, std::string, std::string>> refused = {
      {"other", "x", "x.json"},
      {"main", "x", "../x.json"},
      {"main", "x", "sub/x.json"},
      {"main", "x", "..\\x.json"},
      {"main", std::string(67'108'865, 'x'), "x.json"},
  };
  for (const auto& [label, text, name] : refused)
    EXPECT_EQ(saved_or_error(save_text(label, text, name, shell::downloads_folder)),
              "error: Invalid file.")
        << label << " " << name;
  // A wrong extension gets past those checks and is refused by downloads::save, hence the other
  // message.
  EXPECT_EQ(saved_or_error(save_text("main", "x", "x.txt", shell::downloads_folder)),
            "error: " + std::string(kCannotSave));
  // This is where ../x.json would land when resolved from Incoming.
  EXPECT_FALSE(fs::exists(home.path() / "x.json"));
  EXPECT_FALSE(fs::exists(home.path() / "Incoming" / "x.json"));
}

}  // namespace
}  // namespace orvane::host

/*
 * Checks the menu bar built from the menu tree, the translation of its accelerators, and the
 * relabelling of its items for another language. The layout tests read the GMenuModel back as flat
 * lists of labels, so the order and the section breaks count. The language tests run set_locale on
 * a real bar and also on a scripted menu that can refuse a label or a listing, which makes the
 * error paths reachable. Both menus are driven through the same set_locale function, which also
 * accepts a null menu.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/menu.h"
#include "shell/menu_bar.h"

namespace orvane::host {
namespace {

// Returns null if the build fails, after marking the test as failed, so each caller asserts on the
// pointer before using it.
std::unique_ptr<shell::MenuBar> build_bar() {
  auto bar = shell::MenuBar::build(nullptr, menu_tree(), {});
  EXPECT_TRUE(bar.has_value());
  return bar ? std::move(*bar) : nullptr;
}

// Flattens one menu level. A section is read by recursion and followed by "---", and a trailing
// "---" is removed at the end, so the sections {Undo, Redo} and {Cut, Copy} become Undo, Redo,
// ---, Cut, Copy. Submenus are not entered; only their own label is listed.
std::vector<std::string> labels(GMenuModel* model) {
  std::vector<std::string> out;
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
      for (auto& label : labels(section)) out.push_back(label);
      out.push_back("---");
      // g_menu_model_get_item_link hands over a new reference, which has to be released here.
      g_object_unref(section);
      continue;
    }
    // Stays null when the item has no label, and the list then gets an empty string. Otherwise the
    // "s" format returns a copy, which g_free releases.
    gchar* label = nullptr;
    g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    out.push_back(label ? label : "");
    g_free(label);
  }
  if (!out.empty() && out.back() == "---") out.pop_back();
  return out;
}

// Returns a borrowed pointer: the reference is given up at once, so the result is usable only
// while the bar holds the submenu, and callers must not unref it. The index has to name an item
// that has a submenu.
GMenuModel* submenu(GMenuModel* bar, int index) {
  GMenuModel* menu = g_menu_model_get_item_link(bar, index, G_MENU_LINK_SUBMENU);
  g_object_unref(menu);  // still owned by the bar
  return menu;
}

TEST(MenuTree, FourSubmenusWithTheirItemsInOrder) {
  auto bar = build_bar();
  ASSERT_TRUE(bar);
  GMenuModel* root = bar->model();
  EXPECT_EQ(labels(root), (std::vector<std::string>{"Orvane", "Edit", "Go", "Window"}));
  // Hide, Hide Others and Show All exist only where the platform has them.
  EXPECT_EQ(labels(submenu(root, 0)),
            (std::vector<std::string>{"About Orvane", "Check for Updates…", "---", "Quit Orvane"}));
  EXPECT_EQ(labels(submenu(root, 1)), (std::vector<std::string>{"Undo", "Redo", "---", "Cut",
                                                                "Copy", "Paste", "Select All"}));
  EXPECT_EQ(
      labels(submenu(root, 2)),
      (std::vector<std::string>{"Back", "Forward", "---", "Search", "Quick Capture", "---", "Today",
                                "Inbox", "Calendar", "Next", "Waiting", "Someday", "Projects",
                                "Goals", "People", "Reviews", "References", "User"}));
  EXPECT_EQ(labels(submenu(root, 3)),
            (std::vector<std::string>{"Minimize", "Maximize", "Close Window"}));
}

// Accelerators are gathered from the custom items of every submenu, ids only from the Go menu. The
// exact map therefore also shows that no custom item outside Go, such as the update check, has an
// accelerator.
TEST(MenuTree, CustomItemIdsAndAccelerators) {
  std::map<std::string, std::string> accelerators;
  std::vector<std::string> go_ids;
  for (const auto& top : menu_tree()) {
    for (const auto& node : top.children) {
      if (node.kind != MenuNode::Kind::custom) continue;
      if (!node.accelerator.empty())
        accelerators[std::string(node.id)] = shell::gtk_accelerator(node.accelerator);
      if (top.id == "menu-go") go_ids.emplace_back(node.id);
    }
  }
  EXPECT_EQ(go_ids, (std::vector<std::string>{"back", "forward", "search", "capture", "/", "/inbox",
                                              "/calendar", "/next", "/waiting", "/someday",
                                              "/projects", "/goals", "/people", "/reviews",
                                              "/references", "/settings/user"}));
  EXPECT_EQ(accelerators, (std::map<std::string, std::string>{{"back", "<Control>bracketleft"},
                                                              {"forward", "<Control>bracketright"},
                                                              {"search", "<Control>k"},
                                                              {"capture", "<Control><Shift>c"}}));
}

// Modifiers turn into bracketed names and the key into GTK's name for it, with letters in lower
// case: "CmdOrCtrl+Shift+C" gives "<Control><Shift>c". A missing key, an unknown modifier or an
// unsupported key makes the entire result empty, with no partial accelerator.
TEST(MenuTree, AcceleratorNotation) {
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+[", "<Control>bracketleft"},
      {"CmdOrCtrl+Shift+C", "<Control><Shift>c"},
      {"Alt+1", "<Alt>1"},
      {"CmdOrCtrl+", ""},
      {"Hyper+K", ""},
      {"CmdOrCtrl+F13", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(shell::gtk_accelerator(in), out) << in;
}

TEST(SetLocale, PortugueseRelabelsAllTwentyRowsAndEnglishRestores) {
  auto bar = build_bar();
  ASSERT_TRUE(bar);
  // Fixes the number of rows, since the loops below would also pass on a table that had lost some.
  ASSERT_EQ(relabel_table().size(), 20u);
  ASSERT_TRUE(set_locale(bar.get(), "pt-BR").has_value());
  for (const auto& row : relabel_table())
    EXPECT_EQ(bar->label_of(row.id), std::string(row.portuguese)) << row.id;
  EXPECT_EQ(labels(bar->model()), (std::vector<std::string>{"Orvane", "Editar", "Ir", "Janela"}));
  // The application submenu and the standard items keep their labels.
  EXPECT_EQ(
      labels(submenu(bar->model(), 0)),
      (std::vector<std::string>{"About Orvane", "Buscar atualizações…", "---", "Quit Orvane"}));
  EXPECT_EQ(labels(submenu(bar->model(), 3)),
            (std::vector<std::string>{"Minimize", "Maximize", "Close Window"}));
  // Relabelled items still carry their actions.
  GMenuModel* go = submenu(bar->model(), 2);
  // Section 2 is the third one, after Back and Forward and after Search and Quick Capture. Its
  // item 0 is Today and its item 1 is Inbox, hence the target "/inbox".
  GMenuModel* routes = g_menu_model_get_item_link(go, 2, G_MENU_LINK_SECTION);
  gchar* target = nullptr;
  ASSERT_TRUE(g_menu_model_get_item_attribute(routes, 1, G_MENU_ATTRIBUTE_TARGET, "s", &target));
  EXPECT_STREQ(target, "/inbox");
  g_free(target);
  g_object_unref(routes);

  ASSERT_TRUE(set_locale(bar.get(), "en").has_value());
  for (const auto& row : relabel_table())
    EXPECT_EQ(bar->label_of(row.id), std::string(row.english)) << row.id;
}

TEST(SetLocale, OtherLocalesAreRejectedAndChangeNothing) {
  auto bar = build_bar();
  ASSERT_TRUE(bar);
  // Starting from Portuguese makes a wrongly accepted "EN" or "en-US" visible, because it would
  // turn the labels back to English.
  ASSERT_TRUE(set_locale(bar.get(), "pt-BR").has_value());
  const auto before = labels(submenu(bar->model(), 2));
  for (const char* locale : {"pt", "PT-BR", "pt-br", "pt_BR", "EN", "en-US", "", "pt-BR "}) {
    auto result = set_locale(bar.get(), locale);
    ASSERT_FALSE(result.has_value()) << locale;
    EXPECT_EQ(result.error(), "Invalid language.");
  }
  EXPECT_EQ(labels(submenu(bar->model(), 2)), before);
  EXPECT_EQ(bar->label_of("menu-edit"), "Editar");
}

// A null menu is valid input and simply leaves nothing to relabel. The language still has to be
// checked first, so "de" fails even here.
TEST(SetLocale, WithoutAMenuSucceedsButStillChecksTheLanguage) {
  EXPECT_TRUE(set_locale(nullptr, "pt-BR").has_value());
  EXPECT_EQ(set_locale(nullptr, "de").error(), "Invalid language.");
}

// A menu whose failures can be chosen, to follow the algorithm's error paths.
class ScriptedMenu final : public MenuAccess {
 public:
  // The entire menu, from id to label. Ids that begin with "menu-" stand for submenus and the rest
  // for items.
  std::map<std::string, std::string> labels;
  // Id of the item whose label cannot be set. The empty default matches none of the ids used here.
  std::string fail_on;
  bool listing_fails = false;

  std::optional<MenuItemRef> find_top_level(std::string_view id) override {
    if (id.starts_with("menu-") && labels.contains(std::string(id)))
      return MenuItemRef{nullptr, 0, std::string(id), MenuItemKind::submenu};
    return std::nullopt;
  }
  std::optional<std::vector<MenuItemRef>> top_level_entries() override {
    // nullopt says that the listing failed, which is different from a menu without entries.
    if (listing_fails) return std::nullopt;
    return std::vector<MenuItemRef>{{nullptr, 0, "menu-go", MenuItemKind::submenu}};
  }
  // Ignores which submenu is asked for and returns all the items. "search" is reported as another
  // kind, so that a test can see it being left alone.
  std::vector<MenuItemRef> submenu_items(const MenuItemRef&) override {
    std::vector<MenuItemRef> out;
    for (const auto& [id, label] : labels)
      if (!id.starts_with("menu-"))
        out.push_back({nullptr, 0, id, id == "search" ? MenuItemKind::other : MenuItemKind::plain});
    return out;
  }
  bool set_label(const MenuItemRef& item, std::string_view label) override {
    // Refuses before writing, so the failing item keeps its old label.
    if (item.id == fail_on) return false;
    labels[item.id] = label;
    return true;
  }
};

// The rows are applied in table order and stop at the first failure, with no rollback: menu-edit
// and check-updates come before capture and stay translated, while back comes after it and keeps
// its "?".
TEST(SetLocale, ALabelThatCannotBeSetStopsWithEarlierRowsKept) {
  ScriptedMenu menu;
  for (const char* id : {"menu-edit", "menu-go", "check-updates", "capture", "back"})
    menu.labels[id] = "?";
  menu.fail_on = "capture";
  auto result = set_locale(&menu, "pt-BR");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Could not update menu language.");
  EXPECT_EQ(menu.labels["menu-edit"], "Editar");
  EXPECT_EQ(menu.labels["check-updates"], "Buscar atualizações…");
  EXPECT_EQ(menu.labels["back"], "?");  // after the failing row
}

TEST(SetLocale, MissingItemsAndUnlistableMenusAreSkipped) {
  ScriptedMenu menu;
  menu.labels = {{"menu-go", "?"}, {"search", "?"}, {"/inbox", "?"}};
  ASSERT_TRUE(set_locale(&menu, "pt-BR").has_value());
  EXPECT_EQ(menu.labels["menu-go"], "Ir");
  EXPECT_EQ(menu.labels["search"], "?");  // an item of another kind is left alone
  // The Portuguese label is also "Inbox", so the "?" it started with is what proves that it was
  // set.
  EXPECT_EQ(menu.labels["/inbox"], "Inbox");

  menu.labels["/inbox"] = "?";
  // Submenu labels are still found by id and changed, while the items cannot be reached without a
  // listing. The call counts as a success all the same.
  menu.listing_fails = true;
  ASSERT_TRUE(set_locale(&menu, "en").has_value());
  EXPECT_EQ(menu.labels["menu-go"], "Go");
  EXPECT_EQ(menu.labels["/inbox"], "?");
}

}  // namespace
}  // namespace orvane::host

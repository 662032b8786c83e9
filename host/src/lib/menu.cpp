/*
 * Builds the menu bar as plain data with English labels, and renames its items when the language
 * changes. Both jobs read the same table: menu_tree finds its labels by id through english, and
 * set_locale walks the rows and relabels the matching items through MenuAccess. An id must
 * therefore be spelled alike in the tree and in the table.
 */
#include "lib/menu.h"

#include <array>

namespace orvane::host {

namespace {

// The node keeps views, not copies, so the texts passed in must outlive it; literals and the
// table's texts do.
MenuNode node(MenuNode::Kind kind, std::string_view id = {}, std::string_view label = {}) {
  MenuNode n;
  n.kind = kind;
  n.id = id;
  n.label = label;
  return n;
}
MenuNode custom(std::string_view id, std::string_view label, std::string_view accelerator = {}) {
  MenuNode n = node(MenuNode::Kind::custom, id, label);
  n.accelerator = accelerator;
  return n;
}
MenuNode standard(StandardItem item) {
  MenuNode n = node(MenuNode::Kind::standard);
  n.standard = item;
  return n;
}
MenuNode separator() {
  return node(MenuNode::Kind::separator);
}
MenuNode submenu(std::string_view id, std::string_view label, std::vector<MenuNode> children) {
  MenuNode n = node(MenuNode::Kind::submenu, id, label);
  n.children = std::move(children);
  return n;
}

// The size must follow the rows: with too few, the code still compiles and blank rows at the end
// would be looked up by set_locale.
constexpr std::array<RelabelRow, 20> rows{{
    {"menu-edit", "Edit", "Editar"},
    {"menu-go", "Go", "Ir"},
    {"menu-window", "Window", "Janela"},
    {"check-updates", "Check for Updates…", "Buscar atualizações…"},
    {"search", "Search", "Buscar"},
    {"capture", "Quick Capture", "Captura rápida"},
    {"back", "Back", "Voltar"},
    {"forward", "Forward", "Avançar"},
    {"/", "Today", "Hoje"},
    {"/inbox", "Inbox", "Inbox"},
    {"/calendar", "Calendar", "Agenda"},
    {"/next", "Next", "Next"},
    {"/waiting", "Waiting", "Waiting"},
    {"/someday", "Someday", "Someday"},
    {"/projects", "Projects", "Projetos"},
    {"/goals", "Goals", "Goals"},
    {"/people", "People", "Pessoas"},
    {"/reviews", "Reviews", "Revisões"},
    {"/references", "References", "Referências"},
    {"/settings/user", "User", "User"},
}};

// An id without a row serves as its own label, so a forgotten row shows up as raw text in the
// menu.
std::string_view english(std::string_view id) {
  for (const auto& row : rows)
    if (row.id == id) return row.english;
  return id;
}

std::optional<MenuItemRef> find_item(MenuAccess& menu, std::string_view id) {
  // Rows such as "menu-edit" name top-level submenus, while "back" or "/inbox" sit inside one, so
  // both levels are searched.
  if (auto item = menu.find_top_level(id)) return item;
  auto entries = menu.top_level_entries();
  // Entries that cannot be listed count as not found, and set_locale then skips the row instead of
  // failing.
  if (!entries) return std::nullopt;
  for (const auto& entry : *entries) {
    if (entry.kind != MenuItemKind::submenu) continue;
    for (auto& item : menu.submenu_items(entry))
      if (item.id == id) return item;
  }
  return std::nullopt;
}

}  // namespace

std::vector<MenuNode> menu_tree() {
  using S = StandardItem;
  // Navigation items use their route as id: "/calendar" gets the label "Calendar".
  auto go_route = [](std::string_view id) { return custom(id, english(id)); };
  return {
      submenu("", "Orvane",
              {standard(S::about), custom("check-updates", english("check-updates")), separator(),
               standard(S::hide), standard(S::hide_others), standard(S::show_all), separator(),
               standard(S::quit)}),
      submenu("menu-edit", english("menu-edit"),
              {standard(S::undo), standard(S::redo), separator(), standard(S::cut),
               standard(S::copy), standard(S::paste), standard(S::select_all)}),
      submenu(
          "menu-go", english("menu-go"),
          {custom("back", english("back"), "CmdOrCtrl+["),
           custom("forward", english("forward"), "CmdOrCtrl+]"), separator(),
           custom("search", english("search"), "CmdOrCtrl+K"),
           custom("capture", english("capture"), "CmdOrCtrl+Shift+C"), separator(), go_route("/"),
           go_route("/inbox"), go_route("/calendar"), go_route("/next"), go_route("/waiting"),
           go_route("/someday"), go_route("/projects"), go_route("/goals"), go_route("/people"),
           go_route("/reviews"), go_route("/references"), go_route("/settings/user")}),
      submenu("menu-window", english("menu-window"),
              {standard(S::minimize), standard(S::maximize), standard(S::close_window)}),
  };
}

std::span<const RelabelRow> relabel_table() {
  return rows;
}

std::expected<void, std::string> set_locale(MenuAccess* menu, std::string_view locale) {
  // Only these exact spellings pass, so "pt" or "en-US" fails. This comes before the null check,
  // so a wrong locale is an error even without a menu.
  if (locale != "pt-BR" && locale != "en") return std::unexpected(std::string("Invalid language."));
  if (!menu) return {};
  const bool portuguese = locale == "pt-BR";
  for (const auto& row : rows) {
    auto item = find_item(*menu, row.id);
    if (!item) continue;
    if (item->kind == MenuItemKind::other) continue;
    // The first refusal ends the loop; rows already done keep their new label.
    if (!menu->set_label(*item, portuguese ? row.portuguese : row.english))
      return std::unexpected(std::string("Could not update menu language."));
  }
  return {};
}

}  // namespace orvane::host

#pragma once
// The menu bar as data, the relabelling table and `set_locale`.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::host {

enum class StandardItem {
  about,
  hide,
  hide_others,
  show_all,
  quit,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  minimize,
  maximize,
  close_window,
};

struct MenuNode {
  enum class Kind { custom, standard, separator, submenu };
  Kind kind = Kind::separator;
  std::string_view id;           // custom items and submenus ("" for the application submenu)
  std::string_view label;        // English
  std::string_view accelerator;  // menu notation, e.g. "CmdOrCtrl+Shift+C"
  StandardItem standard = StandardItem::about;
  std::vector<MenuNode> children;
};

// The four submenus with English labels.
std::vector<MenuNode> menu_tree();

struct RelabelRow {
  std::string_view id;
  std::string_view english;
  std::string_view portuguese;
};

// The twenty rows `set_locale` works through, in order.
std::span<const RelabelRow> relabel_table();

// What `set_locale` needs from the platform's menu.
enum class MenuItemKind { plain, submenu, other };

struct MenuItemRef {
  const void* container = nullptr;  // the platform menu holding the item
  int index = 0;
  std::string id;
  MenuItemKind kind = MenuItemKind::other;
};

class MenuAccess {
 public:
  virtual ~MenuAccess() = default;
  virtual std::optional<MenuItemRef> find_top_level(std::string_view id) = 0;
  // nullopt when the entries cannot be listed.
  virtual std::optional<std::vector<MenuItemRef>> top_level_entries() = 0;
  // The items of a submenu entry, one level deep.
  virtual std::vector<MenuItemRef> submenu_items(const MenuItemRef& submenu) = 0;
  virtual bool set_label(const MenuItemRef& item, std::string_view label) = 0;
};

// `menu` is null when the application has no menu. Fails with "Invalid language." or
// "Could not update menu language.".
std::expected<void, std::string> set_locale(MenuAccess* menu, std::string_view locale);

}  // namespace orvane::host

/*
 * Turns a tree of menu nodes into a GMenu model driven by two string-parameter actions, and lets
 * items be looked up and relabelled afterwards. `build` fills the model and collects accelerators,
 * `install` hands both to the GTK application, and an activation comes back through `on_custom` or
 * `on_standard` to the caller's handlers. Lookups return a container pointer, an index and an id
 * rather than owned objects, so a result is good only while the menu bar lives and the slot still
 * holds that item.
 */
#include "shell/menu_bar.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

namespace orvane::host::shell {

namespace {

constexpr const char* id_attribute = "orvane-id";

// These names are the target strings of "app.standard". `on_standard` compares them to get the
// enum value back, so they must stay distinct.
std::string_view standard_name(StandardItem item) {
  switch (item) {
    case StandardItem::about:
      return "about";
    case StandardItem::hide:
      return "hide";
    case StandardItem::hide_others:
      return "hide-others";
    case StandardItem::show_all:
      return "show-all";
    case StandardItem::quit:
      return "quit";
    case StandardItem::undo:
      return "undo";
    case StandardItem::redo:
      return "redo";
    case StandardItem::cut:
      return "cut";
    case StandardItem::copy:
      return "copy";
    case StandardItem::paste:
      return "paste";
    case StandardItem::select_all:
      return "select-all";
    case StandardItem::minimize:
      return "minimize";
    case StandardItem::maximize:
      return "maximize";
    case StandardItem::close_window:
      return "close-window";
  }
  return "";
}

// `on_standard` searches this list, so a value left out of it could still be drawn but would do
// nothing when chosen.
constexpr StandardItem all_standard[] = {
    StandardItem::about,    StandardItem::hide,        StandardItem::hide_others,
    StandardItem::show_all, StandardItem::quit,        StandardItem::undo,
    StandardItem::redo,     StandardItem::cut,         StandardItem::copy,
    StandardItem::paste,    StandardItem::select_all,  StandardItem::minimize,
    StandardItem::maximize, StandardItem::close_window};

// Only the items that do not collide with the page's own editing keys get accelerators.
std::string_view standard_accelerator(StandardItem item) {
  switch (item) {
    case StandardItem::quit:
      return "<Control>q";
    case StandardItem::close_window:
      return "<Control>w";
    default:
      return "";
  }
}

// Returns "" for an item without the attribute, such as a standard item or a section. On success
// GLib hands over a newly allocated string, which is copied and freed here.
std::string id_of(GMenuModel* model, int index) {
  gchar* id = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, id_attribute, "s", &id)) return "";
  std::string out = id;
  g_free(id);
  return out;
}

// `container` is borrowed: no reference is taken on the model. An item with a submenu counts as
// one whether or not it has an id; one with neither keeps the default kind, which is how standard
// items come out.
MenuItemRef ref_of(GMenuModel* model, int index) {
  MenuItemRef ref;
  ref.container = model;
  ref.index = index;
  ref.id = id_of(model, index);
  GMenuModel* submenu = g_menu_model_get_item_link(model, index, G_MENU_LINK_SUBMENU);
  if (submenu) {
    ref.kind = MenuItemKind::submenu;
    g_object_unref(submenu);
  } else if (!ref.id.empty()) {
    ref.kind = MenuItemKind::plain;
  }
  return ref;
}

}  // namespace

// Reads the text part by part: whatever stands before a '+' must be a modifier, and the last part
// must be the key. "Alt+[" gives "<Alt>bracketleft", while "C+Shift" fails at "C" because a letter
// is not a modifier. Function keys and other multi-character key names are not understood.
std::string gtk_accelerator(std::string_view accelerator) {
  std::string modifiers;
  std::string key;
  while (!accelerator.empty()) {
    // Searching from position 1 keeps each part at least one character long, so the loop advances
    // even if the text begins with '+'.
    auto plus = accelerator.find('+', 1);
    std::string_view part = accelerator.substr(0, plus);
    accelerator =
        plus == std::string_view::npos ? std::string_view{} : accelerator.substr(plus + 1);
    if (!accelerator.empty() || plus != std::string_view::npos) {
      if (part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl" || part == "Control")
        modifiers += "<Control>";
      else if (part == "Shift")
        modifiers += "<Shift>";
      else if (part == "Alt" || part == "Option")
        modifiers += "<Alt>";
      else
        return "";
      continue;
    }
    if (part == "[")
      key = "bracketleft";
    else if (part == "]")
      key = "bracketright";
    else if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0])))
      key = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(part[0]))));
    else
      return "";
  }
  if (key.empty()) return "";
  return modifiers + key;
}

bool platform_has(StandardItem item) {
  return item != StandardItem::hide && item != StandardItem::hide_others &&
         item != StandardItem::show_all;
}

std::string_view standard_label(StandardItem item) {
  switch (item) {
    case StandardItem::about:
      return "About Orvane";
    case StandardItem::hide:
      return "Hide Orvane";
    case StandardItem::hide_others:
      return "Hide Others";
    case StandardItem::show_all:
      return "Show All";
    case StandardItem::quit:
      return "Quit Orvane";
    case StandardItem::undo:
      return "Undo";
    case StandardItem::redo:
      return "Redo";
    case StandardItem::cut:
      return "Cut";
    case StandardItem::copy:
      return "Copy";
    case StandardItem::paste:
      return "Paste";
    case StandardItem::select_all:
      return "Select All";
    case StandardItem::minimize:
      return "Minimize";
    case StandardItem::maximize:
      return "Maximize";
    case StandardItem::close_window:
      return "Close Window";
  }
  return "";
}

MenuBar::MenuBar(GtkApplication* app, Handlers handlers)
    : app_(app), handlers_(std::move(handlers)) {}

// Undoes what `build` set up, also after a failed build, when `root_` is still null. No reference
// is held on the application, so it must outlive the menu bar.
MenuBar::~MenuBar() {
  for (auto* action : actions_) {
    if (app_) g_action_map_remove_action(G_ACTION_MAP(app_), g_action_get_name(G_ACTION(action)));
    // Others may still hold a reference to the action; without the disconnect a late activation
    // would call into this destroyed object.
    g_signal_handlers_disconnect_by_data(action, this);
    g_object_unref(action);
  }
  if (root_) g_object_unref(root_);
}

std::expected<std::unique_ptr<MenuBar>, std::string> MenuBar::build(
    GtkApplication* app, const std::vector<MenuNode>& tree, Handlers handlers) {
  // The signal handlers keep this raw address. It stays valid when the unique_ptr is moved to the
  // caller, because the object itself does not move.
  std::unique_ptr<MenuBar> bar(new MenuBar(app, std::move(handlers)));
  GSimpleAction* custom = g_simple_action_new("menu", G_VARIANT_TYPE_STRING);
  g_signal_connect(custom, "activate", G_CALLBACK(&MenuBar::on_custom), bar.get());
  GSimpleAction* standard = g_simple_action_new("standard", G_VARIANT_TYPE_STRING);
  g_signal_connect(standard, "activate", G_CALLBACK(&MenuBar::on_standard), bar.get());
  bar->actions_ = {custom, standard};
  if (app) {
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(custom));
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(standard));
  }
  auto root = bar->build_menu(tree);
  if (!root) return std::unexpected(root.error());
  bar->root_ = *root;
  return bar;
}

std::expected<GMenu*, std::string> MenuBar::build_menu(const std::vector<MenuNode>& nodes) {
  // Separators become section boundaries, the GMenu way of drawing them.
  GMenu* menu = g_menu_new();
  GMenu* section = g_menu_new();
  // Closes the current group and starts the next. Empty groups are dropped, so leading, trailing
  // or doubled separators draw nothing: A, separator, B, C becomes the sections {A} and {B, C}.
  // The append takes its own reference, so ours is released.
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  // Without separators the items go straight into `menu`. `find_top_level` relies on that for the
  // menu bar's entries, since it does not look inside sections.
  const bool sectioned = std::ranges::any_of(
      nodes, [](const MenuNode& n) { return n.kind == MenuNode::Kind::separator; });
  for (const auto& node : nodes) {
    GMenu* target = sectioned ? section : menu;  // `section` is replaced at each separator
    switch (node.kind) {
      case MenuNode::Kind::separator:
        flush();
        break;
      case MenuNode::Kind::submenu: {
        auto child = build_menu(node.children);
        if (!child) {
          g_object_unref(menu);
          g_object_unref(section);
          return child;
        }
        std::string label(node.label);
        GMenuItem* item = g_menu_item_new_submenu(label.c_str(), G_MENU_MODEL(*child));
        if (!node.id.empty())
          g_menu_item_set_attribute(item, id_attribute, "s", std::string(node.id).c_str());
        g_menu_append_item(target, item);
        g_object_unref(item);
        g_object_unref(*child);
        break;
      }
      case MenuNode::Kind::custom: {
        std::string id(node.id), label(node.label);
        GMenuItem* item = g_menu_item_new(label.c_str(), nullptr);
        g_menu_item_set_action_and_target_value(item, "app.menu", g_variant_new_string(id.c_str()));
        g_menu_item_set_attribute(item, id_attribute, "s", id.c_str());
        if (!node.accelerator.empty()) {
          std::string accel = gtk_accelerator(node.accelerator);
          if (accel.empty()) {
            g_object_unref(item);
            g_object_unref(menu);
            g_object_unref(section);
            return std::unexpected("Could not build the menu item " + id + ".");
          }
          // GTK looks accelerators up by the detailed name, action plus target: an id of "save"
          // gives "app.menu::save". This keeps the custom items apart although they share one
          // action.
          gchar* detailed =
              g_action_print_detailed_name("app.menu", g_variant_new_string(id.c_str()));
          accels_.emplace_back(detailed, accel);
          g_free(detailed);
        }
        g_menu_append_item(target, item);
        g_object_unref(item);
        break;
      }
      case MenuNode::Kind::standard: {
        // Skipping before anything is appended means a group made up only of such items stays
        // empty, and `flush` then adds no section for it.
        if (!platform_has(node.standard)) break;
        std::string name(standard_name(node.standard)), label(standard_label(node.standard));
        GMenuItem* item = g_menu_item_new(label.c_str(), nullptr);
        g_menu_item_set_action_and_target_value(item, "app.standard",
                                                g_variant_new_string(name.c_str()));
        if (auto accel = standard_accelerator(node.standard); !accel.empty()) {
          gchar* detailed =
              g_action_print_detailed_name("app.standard", g_variant_new_string(name.c_str()));
          accels_.emplace_back(detailed, std::string(accel));
          g_free(detailed);
        }
        g_menu_append_item(target, item);
        g_object_unref(item);
        break;
      }
    }
  }
  if (sectioned) flush();
  g_object_unref(section);
  return menu;
}

// Fails for a model built without an application. The accelerators gathered in `accels_` take
// effect only here, and GTK wants each list of them to end in a null pointer.
std::expected<void, std::string> MenuBar::install() {
  if (!app_) return std::unexpected(std::string("Could not install the menu."));
  gtk_application_set_menubar(app_, G_MENU_MODEL(root_));
  for (const auto& [action, accel] : accels_) {
    const char* accels[] = {accel.c_str(), nullptr};
    gtk_application_set_accels_for_action(app_, action.c_str(), accels);
  }
  return {};
}

void MenuBar::on_custom(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* self = static_cast<MenuBar*>(data);
  if (self->handlers_.custom) self->handlers_.custom(g_variant_get_string(parameter, nullptr));
}

void MenuBar::on_standard(GSimpleAction*, GVariant* parameter, gpointer data) {
  auto* self = static_cast<MenuBar*>(data);
  std::string_view name = g_variant_get_string(parameter, nullptr);
  for (auto item : all_standard)
    if (standard_name(item) == name && self->handlers_.standard) self->handlers_.standard(item);
}

std::optional<MenuItemRef> MenuBar::find_top_level(std::string_view id) {
  GMenuModel* model = G_MENU_MODEL(root_);
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i)
    if (id_of(model, i) == id) return ref_of(model, i);
  return std::nullopt;
}

std::optional<std::vector<MenuItemRef>> MenuBar::top_level_entries() {
  if (!root_) return std::nullopt;
  std::vector<MenuItemRef> out;
  GMenuModel* model = G_MENU_MODEL(root_);
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) out.push_back(ref_of(model, i));
  return out;
}

// Returns an empty list when the entry has no submenu. Each result's index counts within its own
// section, not within the menu on screen: with sections {A} and {B, C}, C is index 1 of the
// second.
std::vector<MenuItemRef> MenuBar::submenu_items(const MenuItemRef& submenu) {
  std::vector<MenuItemRef> out;
  auto* container = static_cast<GMenuModel*>(const_cast<void*>(submenu.container));
  GMenuModel* menu = g_menu_model_get_item_link(container, submenu.index, G_MENU_LINK_SUBMENU);
  if (!menu) return out;
  for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
    // Sections only draw separators; their items belong to this same level.
    if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
      for (int j = 0; j < g_menu_model_get_n_items(section); ++j) out.push_back(ref_of(section, j));
      g_object_unref(section);
      continue;
    }
    out.push_back(ref_of(menu, i));
  }
  // The returned refs still point at this menu or its sections; the parent item keeps those alive
  // after our references are dropped.
  g_object_unref(menu);
  return out;
}

// Returns false for a ref that no longer fits: the container is not a GMenu, the index is out of
// range, or another id now sits in that slot.
bool MenuBar::set_label(const MenuItemRef& ref, std::string_view label) {
  auto* container = static_cast<GMenuModel*>(const_cast<void*>(ref.container));
  if (!G_IS_MENU(container) || ref.index < 0 || ref.index >= g_menu_model_get_n_items(container))
    return false;
  if (id_of(container, ref.index) != ref.id) return false;
  // A GMenu item cannot be edited in place: replace it with a relabelled copy.
  GMenuItem* item = g_menu_item_new_from_model(container, ref.index);
  std::string text(label);
  g_menu_item_set_label(item, text.c_str());
  // Removing and inserting at the same index leaves the neighbours' indexes as they were. The copy
  // carries over the action, target, id and submenu link, so earlier refs into the submenu still
  // work.
  g_menu_remove(G_MENU(container), ref.index);
  g_menu_insert_item(G_MENU(container), ref.index, item);
  g_object_unref(item);
  return true;
}

// Tries the menu bar's own entries first, then the items one level below; deeper submenus are not
// searched. The first entry whose submenu has a match ends the search.
std::optional<std::string> MenuBar::label_of(std::string_view id) {
  std::optional<MenuItemRef> ref = find_top_level(id);
  if (!ref) {
    for (const auto& entry : top_level_entries().value_or(std::vector<MenuItemRef>{})) {
      for (auto& item : submenu_items(entry))
        if (item.id == id) ref = item;
      if (ref) break;
    }
  }
  if (!ref) return std::nullopt;
  auto* container = static_cast<GMenuModel*>(const_cast<void*>(ref->container));
  gchar* label = nullptr;
  if (!g_menu_model_get_item_attribute(container, ref->index, G_MENU_ATTRIBUTE_LABEL, "s", &label))
    return std::nullopt;
  std::string out = label;
  g_free(label);
  return out;
}

}  // namespace orvane::host::shell

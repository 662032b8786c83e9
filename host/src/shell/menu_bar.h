#pragma once
// The native menu bar over GMenu: built from the menu tree, relabelled in place.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "lib/menu.h"

namespace orvane::host::shell {

// "CmdOrCtrl+Shift+C" → "<Control><Shift>c"; empty when the text is not understood.
std::string gtk_accelerator(std::string_view accelerator);

// Whether the platform has this standard item (Hide and its kin exist only on macOS).
bool platform_has(StandardItem item);
std::string_view standard_label(StandardItem item);

class MenuBar final : public MenuAccess {
 public:
  struct Handlers {
    std::function<void(const std::string& id)> custom;
    std::function<void(StandardItem item)> standard;
  };

  // Builds the model and the actions; `app` may be null to build the model alone.
  static std::expected<std::unique_ptr<MenuBar>, std::string> build(
      GtkApplication* app, const std::vector<MenuNode>& tree, Handlers handlers);
  ~MenuBar() override;

  // Installs the model as the application's menu bar, with the accelerators.
  std::expected<void, std::string> install();

  GMenuModel* model() const { return G_MENU_MODEL(root_); }

  std::optional<MenuItemRef> find_top_level(std::string_view id) override;
  std::optional<std::vector<MenuItemRef>> top_level_entries() override;
  std::vector<MenuItemRef> submenu_items(const MenuItemRef& submenu) override;
  bool set_label(const MenuItemRef& item, std::string_view label) override;

  // The label an item with this id shows now (tests, diagnostics).
  std::optional<std::string> label_of(std::string_view id);

 private:
  MenuBar(GtkApplication* app, Handlers handlers);
  std::expected<GMenu*, std::string> build_menu(const std::vector<MenuNode>& nodes);
  static void on_custom(GSimpleAction*, GVariant* parameter, gpointer self);
  static void on_standard(GSimpleAction*, GVariant* parameter, gpointer self);

  GtkApplication* app_;
  Handlers handlers_;
  GMenu* root_ = nullptr;
  std::vector<std::pair<std::string, std::string>> accels_;  // detailed action → accelerator
  std::vector<GSimpleAction*> actions_;
};

}  // namespace orvane::host::shell

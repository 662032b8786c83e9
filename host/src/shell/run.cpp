/*
 * Assembles the desktop program on one `App` object and runs its main loop. `run` checks the
 * assets and the identifier, registers the facilities and sets the callbacks; the web view,
 * window, native API and menu come into being later, in `on_ready`. Calls from the page enter at
 * `on_invoke`, which tries the facilities and then the commands, and events go back through `emit`
 * by window label. The callbacks hold the `App` by reference, so it must neither move nor go away
 * before the loop ends.
 */
#include "shell/run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "api/native_api.h"
#include "api/program_install.h"
#include "config/app_icon.h"
#include "lib/assets.h"
#include "lib/commands.h"
#include "lib/lifecycle.h"
#include "lib/menu.h"
#include "lib/shared_state.h"
#include "shell/application.h"
#include "shell/automation.h"
#include "shell/facilities.h"
#include "shell/menu_bar.h"
#include "shell/platform_env.h"
#include "shell/secret_service.h"
#include "shell/user_folders.h"
#include "shell/webview.h"
#include "shell/window.h"
#include "shell/window_state.h"

namespace orvane::host {

namespace {

// Everything the running application holds; lives on `run`'s stack for the whole loop.
struct App {
  config::BuildSettings settings;
  const AssetTable* assets = nullptr;
  std::unique_ptr<shell::Application> application;
  shell::FacilityRouter facilities;
  shell::DeepLinks* deep_links = nullptr;
  std::unique_ptr<shell::WindowStateMemory> window_state;
  CommandWorkers workers;
  CommandContext commands;
  SharedState state;
  // These three stay null until `on_ready`. Members are destroyed in reverse order, so the menu
  // goes before the window, the window before the web view it was built around, and all of them
  // before `application`.
  std::unique_ptr<shell::WebView> webview;
  std::unique_ptr<shell::Window> main;
  std::unique_ptr<shell::MenuBar> menu;

  shell::Window* window(std::string_view label) const {
    return main && main->label() == label ? main.get() : nullptr;
  }

  // An event for an unknown label, or one sent before the window exists, is dropped silently.
  void emit(std::string_view target, std::string_view event,
            const nlohmann::ordered_json& payload) const {
    if (auto* w = window(target)) w->webview().emit(event, payload);
  }

  // `route` returns false only for names that are not facility commands, so a facility call it
  // refuses stops there and is not tried as a command.
  void on_invoke(Invocation invocation, Reply reply) {
    if (facilities.route(invocation, reply)) return;
    if (dispatch_command(invocation, reply, commands) == Dispatch::not_handled)
      reply.reject(unknown_command_error(invocation.command));
  }

  void on_menu(const std::string& id) const { emit(config::main_window.label, "orvane:menu", id); }

  // About and Quit come first because they work without a window. The Hide items are kept out of
  // the menu by `platform_has`, so their cases have nothing to do.
  void on_standard_item(StandardItem item) {
    auto* w = window(config::main_window.label);
    switch (item) {
      case StandardItem::about:
        // The temporary strings live until this call returns, which keeps their `c_str()` pointers
        // valid. The closing null ends the property list.
        gtk_show_about_dialog(w ? w->gtk() : nullptr, "program-name",
                              std::string(config::product_name).c_str(), "version",
                              settings.version.c_str(), "comments",
                              std::string(config::description).c_str(), nullptr);
        return;
      case StandardItem::quit:
        application->quit();
        return;
      case StandardItem::hide:
      case StandardItem::hide_others:
      case StandardItem::show_all:
        return;
      default:
        break;
    }
    if (!w) return;
    switch (item) {
      case StandardItem::undo:
        return w->webview().editing_command(WEBKIT_EDITING_COMMAND_UNDO);
      case StandardItem::redo:
        return w->webview().editing_command(WEBKIT_EDITING_COMMAND_REDO);
      case StandardItem::cut:
        return w->webview().editing_command(WEBKIT_EDITING_COMMAND_CUT);
      case StandardItem::copy:
        return w->webview().editing_command(WEBKIT_EDITING_COMMAND_COPY);
      case StandardItem::paste:
        return w->webview().editing_command(WEBKIT_EDITING_COMMAND_PASTE);
      case StandardItem::select_all:
        return w->webview().editing_command(WEBKIT_EDITING_COMMAND_SELECT_ALL);
      case StandardItem::minimize:
        return w->minimize();
      case StandardItem::maximize:
        return w->toggle_maximize();
      case StandardItem::close_window:
        return w->request_close();
      default:
        return;
    }
  }

  // The window shell creates the window from its definition just before the set-up step.
  void create_main_window() {
    const auto& def = config::main_window;
    webview = std::make_unique<shell::WebView>(
        shell::WebViewOptions{std::string(def.label), settings.identifier, assets,
                              application->automation()},
        [this](Invocation invocation, Reply reply) {
          on_invoke(std::move(invocation), std::move(reply));
        });
    webview->on_external_link = [](const std::string& url) { (void)shell::Opener::open(url); };
    main = std::make_unique<shell::Window>(application->gtk(), def, *webview);
    main->set_icon(config::app_icon_png());
    // `capture` runs before the close is decided, while the window is still there to be read;
    // `on_shutdown` does the saving.
    main->on_close_requested = [this] {
      window_state->capture();
      return handle_close_request(*main);
    };
    window_state->restore(main->gtk(), main->label(), def.min_width, def.min_height);
    window_state->track(main->gtk(), main->label());
    if (application->automation()) {
      shell::serve_automation(webview->context(), webview->widget(), [this] {
        if (main) main->destroy();
      });
    }
    // Loaded last, so the link, close and window state hooks are in place before the page can
    // cause any of them to run.
    webview->load_app(def.content);
  }

  std::expected<void, std::string> set_up() {
    auto api =
        NativeApi::create(NativeApiSettings{settings.service_origin, settings.production_origin,
                                            settings.identifier, settings.version},
                          std::make_shared<shell::SecretServiceKeyring>());
    if (!api) return std::unexpected(api.error());
    state.manage<NativeApi>(std::move(*api));

    auto bar =
        shell::MenuBar::build(application->gtk(), menu_tree(),
                              {.custom = [this](const std::string& id) { on_menu(id); },
                               .standard = [this](StandardItem item) { on_standard_item(item); }});
    if (!bar) return std::unexpected(bar.error());
    // `menu` is assigned only once installation has worked; on an error `bar` is destroyed here
    // and takes its actions out of the application.
    if (auto installed = (*bar)->install(); !installed) return std::unexpected(installed.error());
    menu = std::move(*bar);
    return {};
  }

  // A failed set-up returns before `show`, so the window is not shown and the program install is
  // not finished. Window state is restored in two parts, one before the window is shown and one
  // after.
  void on_ready() {
    create_main_window();
    if (auto ready = set_up(); !ready) {
      application->fail(ready.error());
      return;
    }
    main->show();
    window_state->restore_after_show(main->gtk(), main->label());
    main->focus();
    // This program started: the one an update replaced is no longer needed.
    finish_program_install(application->program());
  }
};

}  // namespace

// Returns 101 for bad embedded assets, 1 for a bad identifier or deep link scheme, and otherwise
// the application's exit code.
int run(const config::BuildSettings& settings, int argc, char** argv) {
  bool automation = false;
  // The switch counts only when the settings allow automation; otherwise it is ignored without a
  // message.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") automation = settings.allow_automation;
  // Changes the process environment, so it runs before GTK and the `App` members exist.
  shell::prepare_webview_environment();

  App app;
  app.settings = settings;

  // The context: the compiled-in configuration and asset table, checked once.
  app.assets = &embedded_assets();
  if (auto valid = validate(*app.assets); !valid) {
    std::fprintf(stderr, "the generated context panicked during creation: %s\n",
                 valid.error().c_str());
    return 101;
  }

  // GApplication needs a dotted name, so "orvane" alone would fail here. The same identifier is
  // used below for the window state file and the update cache folder.
  if (!g_application_id_is_valid(settings.identifier.c_str())) {
    std::fprintf(stderr, "Could not start Orvane: \"%s\" is not a valid application identifier\n",
                 settings.identifier.c_str());
    return 1;
  }

  // Facilities, in order: single instance, deep links, opener, clipboard, window state,
  // updater, process.
  app.application = std::make_unique<shell::Application>(
      shell::ApplicationOptions{settings.identifier, automation});
  app.application->on_second_instance = [&app] {
    handle_second_instance(app.window(config::main_window.label));
  };
  // Looks the window up at each event instead of keeping a pointer, so the facilities can be built
  // before the window exists.
  auto emit = [&app](std::string_view target, std::string_view event,
                     const nlohmann::ordered_json& payload) { app.emit(target, event, payload); };
  auto deep_links = shell::DeepLinks::create(
      {config::deep_link_schemes.begin(), config::deep_link_schemes.end()}, emit);
  if (!deep_links) {
    std::fprintf(stderr, "valid plugin: %s\n", deep_links.error().c_str());
    return 1;
  }
  // Taken before the move below; moving the unique_ptr leaves the object at the same address, and
  // `facilities` then owns it.
  app.deep_links = deep_links->get();
  app.facilities.add(std::move(*deep_links));
  app.application->on_open = [&app](const std::vector<std::string>& urls, bool at_start) {
    // A link is only delivered; any other later start (whatever it was given) is a second
    // launch and brings the window back.
    if (!app.deep_links->opened(urls, at_start) && !at_start)
      handle_second_instance(app.window(config::main_window.label));
  };
  app.facilities.add(std::make_unique<shell::Opener>());
  app.facilities.add(std::make_unique<shell::Clipboard>());
  app.window_state = std::make_unique<shell::WindowStateMemory>(
      shell::default_window_state_file(settings.identifier));
  // Updates always require the signed version, whatever require_signed_version says: a
  // signature that does not name its version could be replayed for another one.
  UpdaterSettings updates;
  updates.endpoint = settings.update_endpoint;
  updates.pubkey = settings.update_pubkey;
  updates.current_version = settings.version;
  updates.ca_file = settings.update_ca_file;
  updates.cache_dir =
      std::filesystem::path(g_get_user_cache_dir()) / settings.identifier / "updates";
  updates.program = app.application->program();
  app.facilities.add(std::make_unique<shell::Updater>(std::move(updates), emit));
  app.facilities.add(std::make_unique<shell::Process>([&app] { app.application->restart(); }));
  app.facilities.add(std::make_unique<shell::Events>(emit));
  app.facilities.add(std::make_unique<shell::AppInfo>(settings.identifier, settings.version));
  app.facilities.add(std::make_unique<shell::Resources>());

  // The command dispatcher, the set-up step, then the menu and close handlers (wired when
  // the window and menu exist).
  app.commands.native_api = [&app] { return app.state.get<NativeApi>(); };
  // The menu pointer is null until `set_up` has finished, so `set_locale` can be handed null.
  app.commands.set_locale = [&app](std::string_view locale) {
    return set_locale(app.menu.get(), locale);
  };
  app.workers.attach(app.commands);
  use_real_command_bodies(app.commands, &shell::downloads_folder);
  app.application->on_ready = [&app] { app.on_ready(); };
  app.application->on_shutdown = [&app] {
    if (app.window_state) app.window_state->save_now();
  };

  // `app` is destroyed only after this returns, which keeps the references held by the callbacks
  // valid for the whole loop.
  return app.application->run(argc, argv);
}

}  // namespace orvane::host

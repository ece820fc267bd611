// The page's way into the command handler. An injected top-frame script defines
// window.__vantoraInvoke(cmd, args), which resolves with the command's JSON value or rejects
// with its error text (a string). Only the app's own page, holding the per-process token that
// the script keeps in a closure, is served; everything else is refused.
//
// One call is the shell's own: shell_choose_export_path {proposedName} opens the save dialog
// and answers the chosen path (null when cancelled). db_export_rows from the page is only
// passed on with a path the dialog gave, once: the page never names a file the user did not
// choose. Its `overwrite` is the shell's, never the page's: true only when a file was at the
// path when it was chosen, since the dialog then asked the user to confirm replacing it.
#pragma once

#include <atomic>
#include <memory>
#include <map>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "commands/command_runner.h"

namespace vantora::shell {

struct PendingReply;  // a call waiting for its answer

class CommandBridge {
 public:
  // `page_origin` is the only origin whose pages may call in, e.g. "vantora://app".
  CommandBridge(CommandRunner& runner, std::string page_origin);
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // Adds the script and the message handler to the view's content manager.
  void install(WebKitUserContentManager* content_manager);
  // The view whose page is checked on every call.
  void attach(WebKitWebView* view) { view_ = view; }
  // The window is gone: calls that settle later are dropped. Main thread.
  void close() { closed_->store(true); }
  // Started with --automation: the save dialog may be answered by VANTORA_E2E_SAVE_DIR.
  void set_automation(bool automation) { automation_ = automation; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message,
                             WebKitScriptMessageReply* reply, gpointer self);
  bool caller_allowed(JSCValue* message) const;
  void choose_export_path(const std::string& args_json, PendingReply* pending);
  // For db_export_rows arguments whose path the save dialog gave (once): the arguments with
  // the shell's `overwrite`; nullopt for any other path.
  std::optional<std::string> take_chosen_path(const std::string& args_json);
  std::string script() const;

  CommandRunner& runner_;
  std::string page_origin_;
  std::string token_;
  WebKitWebView* view_ = nullptr;
  bool automation_ = false;
  // Each path chosen and not yet exported to, and whether replacing a file there was confirmed.
  std::map<std::string, bool> chosen_paths_;  // main thread only
  // Shared with the replies in flight, which may outlive the bridge.
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace vantora::shell

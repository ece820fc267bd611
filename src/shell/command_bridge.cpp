#include "shell/command_bridge.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "shell/link_policy.h"
#include "shell/save_chooser.h"
#include "types/json_values.h"
#include "types/json_writer.h"

namespace vantora::shell {
namespace {

constexpr const char* kHandlerName = "vantora";
constexpr std::string_view kChooseExportPath = "shell_choose_export_path";
constexpr std::string_view kExportRows = "db_export_rows";

// A string property of a JavaScript object, or "" when it is missing or not a string.
std::string string_property(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (jsc_value_is_string(value)) {
    char* chars = jsc_value_to_string(value);
    text = chars ? chars : "";
    g_free(chars);
  }
  g_object_unref(value);
  return text;
}

}  // namespace

// A settled call on its way back to the main thread, its reply text already written.
struct PendingReply {
  WebKitScriptMessageReply* reply;  // one reference, released on delivery
  JSCContext* context;              // the message's own context; one reference
  std::shared_ptr<std::atomic<bool>> closed;
  std::string text;
};

namespace {

// The envelope the injected script unpacks: {"ok":true,"value":...} or
// {"ok":false,"error":{"code":"...","message":"..."}}.
// Written on the worker thread that settled the call, inside the value's own buffer (a
// result's rows are most of it, and its spare room takes the envelope), so the main thread
// only hands the text to the page.
std::string envelope(CommandOutcome&& outcome) {
  std::string text = std::move(outcome.value);
  if (outcome.ok) {
    text.insert(0, "{\"ok\":true,\"value\":");
  } else {
    text = "{\"ok\":false,\"error\":" + rejection_json(CommandOutcome{false, std::move(text), outcome.code});
  }
  text += '}';
  return text;
}

gboolean deliver_on_main_thread(gpointer data) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  if (!pending->closed->load()) {
    // JSON text travels as one string and is parsed by the page: fast, and it keeps member order.
    // The bytes are read once, into the JavaScript string; they stay owned by `pending` meanwhile.
    GBytes* bytes = g_bytes_new_static(pending->text.data(), pending->text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(pending->context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  }
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  return G_SOURCE_REMOVE;
}

// Answers a call on the main thread, now.
void reply_now(PendingReply* pending, CommandOutcome outcome) {
  pending->text = envelope(std::move(outcome));
  deliver_on_main_thread(pending);
}

// A string member of a JSON object text, or "" when the text, or the member, is not one.
std::string json_string_member(const std::string& json_text, const char* member) {
  const auto parsed = nlohmann::json::parse(json_text, nullptr, false);
  if (!parsed.is_object()) return {};
  const auto found = parsed.find(member);
  return found != parsed.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Whether anything (a link included) is at `path`.
bool path_exists(const std::string& path) {
  struct stat found {};
  return ::lstat(path.c_str(), &found) == 0;
}

// 32 bytes from the kernel's cryptographic source, as hex. Without them the bridge cannot be
// protected, so the app does not start.
std::string random_token() {
  unsigned char bytes[32];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      std::fprintf(stderr, "vantora: no random bytes for the bridge token: %s\n", std::strerror(errno));
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += kHex[byte >> 4];
    token += kHex[byte & 0x0F];
  }
  return token;
}

}  // namespace

CommandBridge::CommandBridge(CommandRunner& runner, std::string page_origin)
    : runner_(runner), page_origin_(std::move(page_origin)), token_(random_token()) {}

void CommandBridge::install(WebKitUserContentManager* content_manager) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager,
                                                                         kHandlerName, nullptr);
  g_signal_connect(content_manager, "script-message-with-reply-received::vantora",
                   G_CALLBACK(on_message), this);
  const std::string allowed_pattern = user_script_pattern(page_origin_);
  const char* allow_list[] = {allowed_pattern.c_str(), nullptr};
  const std::string source = script();
  WebKitUserScript* user_script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_manager, user_script);
  webkit_user_script_unref(user_script);
}

bool CommandBridge::caller_allowed(JSCValue* message) const {
  const char* page = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  if (!page || !is_under_origin(page, page_origin_)) return false;
  return jsc_value_is_object(message) && string_property(message, "token") == token_;
}

gboolean CommandBridge::on_message(WebKitUserContentManager*, JSCValue* message,
                                   WebKitScriptMessageReply* reply, gpointer self) {
  auto& bridge = *static_cast<CommandBridge*>(self);
  if (!bridge.caller_allowed(message)) {
    webkit_script_message_reply_return_error_message(reply, "caller not allowed");
    return TRUE;
  }
  auto* pending = new PendingReply{
      webkit_script_message_reply_ref(reply),
      JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))),
      bridge.closed_,
      {},
  };
  std::string cmd = string_property(message, "cmd");
  std::string args = string_property(message, "args");
  if (cmd == kChooseExportPath) {
    bridge.choose_export_path(args, pending);
    return TRUE;
  }
  if (cmd == kExportRows) {
    auto chosen = bridge.take_chosen_path(args);
    if (!chosen) {
      reply_now(pending, CommandOutcome{false, "The export file was not chosen in the save dialog", FailureCode::Cancelled});
      return TRUE;
    }
    args = std::move(*chosen);
  }
  bridge.runner_.submit(std::move(cmd), std::move(args),
                        [pending](CommandOutcome outcome) {
                          pending->text = envelope(std::move(outcome));
                          // Always dispatched by the main loop on the main thread; once the
                          // loop has ended it never runs. (g_main_context_invoke would run it
                          // right here on this worker thread when no loop owns the context.)
                          GSource* source = g_idle_source_new();
                          g_source_set_callback(source, deliver_on_main_thread, pending, nullptr);
                          g_source_attach(source, nullptr);
                          g_source_unref(source);
                        });
  return TRUE;
}

void CommandBridge::choose_export_path(const std::string& args_json, PendingReply* pending) {
  GtkWidget* toplevel = view_ ? gtk_widget_get_toplevel(GTK_WIDGET(view_)) : nullptr;
  GtkWindow* parent = toplevel && GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  std::string proposed = json_string_member(args_json, "proposedName");
  choose_save_path(parent, proposed.empty() ? "export" : proposed, automation_,
                   [this, pending](std::optional<std::string> path) {
                     // The bridge lives as long as the main loop that runs this.
                     // A file there now was confirmed in the dialog (or, under automation,
                     // by the folder that stands in for it).
                     if (path && !pending->closed->load()) chosen_paths_[*path] = path_exists(*path);
                     std::string value = "null";
                     if (path) {
                       value.clear();
                       append_json_string(value, *path);
                     }
                     reply_now(pending, CommandOutcome{true, std::move(value)});
                   });
}

std::optional<std::string> CommandBridge::take_chosen_path(const std::string& args_json) {
  auto parsed = parse_request_json(args_json);  // nesting bounded: the result is written again
  if (!parsed || !parsed.value().is_object()) return std::nullopt;
  auto args = std::move(parsed).value();
  const auto path = args.find("path");
  if (path == args.end() || !path->is_string()) return std::nullopt;
  const auto chosen = chosen_paths_.find(path->get<std::string>());
  if (chosen == chosen_paths_.end()) return std::nullopt;
  args["overwrite"] = chosen->second;
  chosen_paths_.erase(chosen);
  return args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string CommandBridge::script() const {
  return R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers &&
    window.webkit.messageHandlers.vantora;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const token = ")JS" + token_ + R"JS(";
  async function invoke(cmd, args, options) {
    let argsJson;
    try {
      argsJson = JSON.stringify(args == null ? {} : args);
    } catch (error) {
      throw { code: 'invalid_args',
              message: `invalid args for command \`${cmd}\`: ${error && error.message ? error.message : error}` };
    }
    const text = await post({ token, cmd: String(cmd), args: argsJson ?? '{}' });
    // The page reads the reply's text itself when it asks to (integers past 2^53 stay exact).
    if (options != null && options.replyText === true) return text;
    const reply = JSON.parse(text);
    if (reply.ok === true) return reply.value;
    throw reply.error;
  }
  Object.defineProperty(window, '__vantoraInvoke', {
    value: invoke, writable: false, configurable: false, enumerable: false,
  });
})();)JS";
}

}  // namespace vantora::shell

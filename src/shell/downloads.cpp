/*
 * Connects the downloads of a web context to handlers that choose a path and report the outcome to
 * the page. The chosen path is kept on the download object itself, the only state the handlers
 * share. The finish handler reports success only if that path is still there, so a handler that
 * reports an error must leave it unset.
 */
#include "shell/downloads.h"

#include <glib/gstdio.h>

#include <cstdlib>
#include <string>

#include "shell/download_target.h"

namespace vantora::shell {
namespace {

constexpr char kPathKey[] = "vantora-download-path";

// Hands the outcome to the page as a DOM event; the values travel as arguments, never as
// script text, so no file name can change what the script does.
void tell_page(WebKitDownload* download, const char* member, const std::string& value) {
  // Null when no web view started the download: there is no page to tell.
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (view == nullptr) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "member", "s", member);
  g_variant_dict_insert(&arguments, "value", "s", value.c_str());
  // `[member]` is a computed key: with member "path" the detail becomes { path: value }.
  webkit_web_view_call_async_javascript_function(
      view,
      "window.dispatchEvent(new CustomEvent('vantora-download', { detail: { [member]: value } }));",
      -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::string target_directory() {
  // glib returns null when the desktop has no download folder configured, which counts as unset.
  return download_directory(std::getenv("XDG_DOWNLOAD_DIR"),
                            g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer) {
  const std::string directory = target_directory();
  if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
    // No path is stored yet and on_failed ignores the cancellation, so this error is the only
    // event the page gets.
    tell_page(download, "error", "Cannot create the folder " + directory);
    webkit_download_cancel(download);
    return TRUE;
  }
  const std::string path = unique_download_path(
      directory, suggested_filename ? suggested_filename : "",
      [](const std::string& candidate) { return g_file_test(candidate.c_str(), G_FILE_TEST_EXISTS); });
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    tell_page(download, "error", "Cannot save to " + path);
    webkit_download_cancel(download);
    return TRUE;
  }
  // The path was free when tested; should a file appear there since, it is not replaced.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  // The download owns this copy: g_free runs when the entry is cleared or the download is
  // destroyed.
  g_object_set_data_full(G_OBJECT(download), kPathKey, g_strdup(path.c_str()), g_free);
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
  if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
  g_object_set_data(G_OBJECT(download), kPathKey, nullptr);  // "finished" follows: report once
  tell_page(download, "error", error ? error->message : "The download failed");
}

void on_finished(WebKitDownload* download, gpointer) {
  const auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kPathKey));
  if (path != nullptr) tell_page(download, "path", path);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

void save_downloads_to_download_folder(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace vantora::shell

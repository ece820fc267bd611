/*
 * Obtains a save path either at once, from a folder set for automation, or later through GTK's
 * native dialog. In the second case the callback moves to the heap and travels with the response
 * signal until on_response reclaims it, releases the dialog and calls it.
 */
#include "shell/save_chooser.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "shell/download_target.h"

namespace vantora::shell {
namespace {

// Taking ownership of the callback frees it on return, so one response is all it can serve. Any
// response but accept leaves the path empty.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<SavePathChosen> done(static_cast<SavePathChosen*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    char* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (chosen) path = chosen;
    g_free(chosen);
  }
  g_object_unref(dialog);
  (*done)(std::move(path));
}

// The folder that answers for the dialog in automation, or nullopt.
std::optional<std::string> automation_folder() {
  const char* folder = std::getenv("VANTORA_E2E_SAVE_DIR");
  if (!folder || folder[0] != '/') return std::nullopt;
  return std::string(folder);
}

}  // namespace

void choose_save_path(GtkWindow* parent, const std::string& proposed_name, bool automation, SavePathChosen done) {
  // The page's name is only a proposal: reduced to a plain file name.
  const std::string name = download_file_name(proposed_name);
  if (automation) {
    if (auto folder = automation_folder()) {
      // Here the callback runs before choose_save_path returns, unlike the dialog's later answer.
      done(*folder + "/" + name);
      return;
    }
  }
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Export rows", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Export", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_name(chooser, name.c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new SavePathChosen(std::move(done)));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace vantora::shell

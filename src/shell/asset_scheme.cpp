/*
 * Serves the app's embedded, Brotli-compressed files to WebKit through a custom URI scheme. For
 * each request on_request() checks the host, resolves the path to a table entry, decompresses it
 * and sends it with the content security policy; a failure at any of these steps ends in the same
 * not-found error. GLib objects are counted by hand here, so each function releases the references
 * it creates, except where ownership is handed on.
 */
#include "shell/asset_scheme.h"

#include <brotli/decode.h>

#include <cstdint>
#include <string>

#include "shell/asset_path.h"
#include "shell/asset_table.h"
#include "shell/shell_options.h"

namespace vantora::shell {
namespace {

// The result points into the static table and must not be freed.
const EmbeddedAsset* find_asset(const std::string& path) {
  for (std::size_t i = 0; i < kEmbeddedAssetCount; ++i) {
    if (path == kEmbeddedAssets[i].path) return &kEmbeddedAssets[i];
  }
  return nullptr;
}

// Returns bytes that the caller must unref, or null when the data does not decode to exactly
// raw_size bytes.
GBytes* decompress(const EmbeddedAsset& asset) {
  // g_malloc(0) returns null, so an empty asset still gets one byte and the decoder a real
  // pointer.
  auto* buffer = static_cast<std::uint8_t*>(g_malloc(asset.raw_size > 0 ? asset.raw_size : 1));
  // In and out: the buffer's capacity before the call, the number of bytes written after it. A
  // longer result fails in the decoder, and a shorter one is caught by the comparison below.
  std::size_t size = asset.raw_size;
  const auto result = BrotliDecoderDecompress(
      asset.compressed_size, reinterpret_cast<const std::uint8_t*>(asset.compressed), &size,
      buffer);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.raw_size) {
    g_free(buffer);
    return nullptr;
  }
  // The GBytes takes the buffer over and frees it with its last reference.
  return g_bytes_new_take(buffer, size);
}

bool is_app_host(const char* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) return false;
  const char* host = g_uri_get_host(parsed);
  // The host string belongs to `parsed`, so it is compared before the unref.
  const bool app = host && std::string(host) == "app";
  g_uri_unref(parsed);
  return app;
}

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s",
                              webkit_uri_scheme_request_get_uri(request));
  webkit_uri_scheme_request_finish_error(request, error);
  // WebKit does not take the error over, so it is freed here.
  g_error_free(error);
}

// Only the app's own files: scripts, module workers, styles, fonts and images (and data:
// images). Mantine and the editor set style attributes and add style elements at run time, so
// inline styles are allowed; inline and evaluated scripts are not. Nothing may be framed,
// embedded, posted to or fetched, and nothing may frame the app.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; worker-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; frame-src 'none'; child-src 'none'; object-src 'none'; "
    "form-action 'none'; base-uri 'none'; frame-ancestors 'none'";

void finish_with(WebKitURISchemeRequest* request, GBytes* bytes, const char* mime_type) {
  // The stream holds its own reference to the bytes, so on_request() can drop its own as soon as
  // this function returns.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, mime_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", kContentSecurityPolicy);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  if (!is_app_host(webkit_uri_scheme_request_get_uri(request))) return finish_not_found(request);
  // The last candidate is /index.html, so an unknown path is answered with that page and status
  // 200. Not found remains for a foreign host, a table without /index.html or data that fails to
  // decompress.
  const auto path =
      resolve_asset_path(webkit_uri_scheme_request_get_path(request),
                         [](const std::string& candidate) { return find_asset(candidate) != nullptr; });
  const EmbeddedAsset* asset = path ? find_asset(*path) : nullptr;
  GBytes* bytes = asset ? decompress(*asset) : nullptr;
  if (!bytes) return finish_not_found(request);
  finish_with(request, bytes, asset->mime_type);
  g_bytes_unref(bytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  // No user data and no destroy callback: on_request() needs only the static table. The scheme
  // must be registered before the context loads a page from it.
  webkit_web_context_register_uri_scheme(context, kScheme, on_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  // Module scripts and fonts are requested in CORS mode, so the scheme has to be open to such
  // requests.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace vantora::shell

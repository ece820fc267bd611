/*
 * Pins down the shell's rules for serving and leaving pages: which asset answers a request path,
 * what content type it gets, what a navigation may do, and which locale names carry no language.
 * Cases sit mainly in tables that a loop feeds to one function, streaming the input or a label
 * into the failure text so that a broken row names itself. Asset lookup takes its existence check
 * as a callback and navigation takes a plain struct of flags, so a new rule can be covered by
 * adding a row.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/asset_path.h"
#include "shell/language.h"
#include "shell/link_policy.h"
#include "shell/mime_types.h"

namespace vantora::shell {
namespace {

// A path is tried as it stands, with ".html" added and with "/index.html" added, and the app's
// index page answers when none of these exists. "/guide" reaches "/guide/index.html" because the
// set holds neither "/guide" nor "/guide.html". Decoding comes before the lookup, so "%2F" acts as
// a real slash.
TEST(AssetPath, FallbackChain) {
  const std::set<std::string> files = {"/index.html", "/assets/index-abc.js", "/docs.html",
                                       "/guide/index.html", "/a b.css"};
  // Matches the exact string, so a case passes only if the resolver asks for the path in its
  // decoded, slash-trimmed form.
  auto exists = [&files](const std::string& path) { return files.count(path) > 0; };
  const struct {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/assets/index-abc.js/", "/assets/index-abc.js"},  // one trailing slash is dropped
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/vite.svg", "/index.html"},  // unknown: the page itself
      {"/a%20b.css", "/a b.css"},    // percent-decoded
      {"/assets%2Findex-abc.js", "/assets/index-abc.js"},
      {"/%", "/index.html"},
      {"/../index.html", "/index.html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_asset_path(c.request, exists), c.served) << c.request;
  }
  // When nothing exists, the index page is missing too, and the result is nullopt instead of a
  // path that cannot be served.
  EXPECT_EQ(resolve_asset_path("/x", [](const std::string&) { return false; }), std::nullopt);
}

// Only a percent sign followed by two hex digits is decoded. "%e2%9c%93" gives the three UTF-8
// bytes of one character, while a lone "%", "%zz" and the cut-off "%4" pass through unchanged.
TEST(AssetPath, PercentDecoding) {
  EXPECT_EQ(percent_decode("%41%62%e2%9c%93"), "Ab\xe2\x9c\x93");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
}

// The extension is matched without regard to case and is looked for in the last path segment only:
// the dot in "/dir.v2/README" belongs to a directory, so that file gets the generic binary type.
TEST(MimeTypes, ByExtension) {
  const struct {
    const char* file;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-x.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.mjs", "text/javascript; charset=utf-8"},
      {"/assets/INDEX.JS", "text/javascript; charset=utf-8"},
      {"/assets/index-x.css", "text/css; charset=utf-8"},
      {"/icon.svg", "image/svg+xml"},
      {"/m.wasm", "application/wasm"},
      {"/f.woff2", "font/woff2"},
      {"/f.ttf", "font/ttf"},
      {"/data.json", "application/json"},
      {"/README", "application/octet-stream"},
      {"/dir.v2/README", "application/octet-stream"},
  };
  // Both sides are C strings, so STREQ compares their characters; EXPECT_EQ would compare
  // addresses.
  for (const auto& c : cases) EXPECT_STREQ(mime_type_for(c.file), c.type) << c.file;
}

TEST(LinkPolicy, ExternalSchemesAndOrigin) {
  for (const char* uri : {"http://x.org", "HTTPS://x.org/a", "mailto:a@b.c"}) {
    EXPECT_TRUE(is_external_link(uri)) << uri;
  }
  for (const char* uri : {"vantora://app/index.html", "file:///etc/passwd", "javascript:alert(1)",
                          "ftp://x", "no-scheme", "tel:+49301234", "blob:vantora://app/1"}) {
    EXPECT_FALSE(is_external_link(uri)) << uri;
  }
  EXPECT_TRUE(is_under_origin("vantora://app/index.html", "vantora://app"));
  EXPECT_TRUE(is_under_origin("vantora://app", "vantora://app"));
  EXPECT_TRUE(is_under_origin("vantora://app?x", "vantora://app"));
  EXPECT_FALSE(is_under_origin("vantora://application/", "vantora://app"));
  EXPECT_FALSE(is_under_origin("vantora://app.evil/", "vantora://app"));
  EXPECT_FALSE(is_under_origin("http://localhost:14210/", "http://localhost:1421"));
}

TEST(LinkPolicy, OnlyAUsersLinkClickLeavesForTheDesktop) {
  using V = NavigationVerdict;
  constexpr const char* kOrigin = "vantora://app";
  // Request fields that a row leaves out take the defaults of NavigationRequest, so changing a
  // default there changes what these rows test.
  struct Case {
    const char* label;
    NavigationRequest request;
    NavigationVerdict verdict;
  };
  // Leaving for the desktop needs an external scheme, a link click and a user gesture together.
  // The clicked https link and the link clicked by script differ only in the gesture, and the
  // redirect inside a click handler has the gesture but no link click; both of these are refused.
  const Case cases[] = {
      {"app page", {.uri = "vantora://app/index.html"}, V::Load},
      {"app page reloaded by script", {.uri = "vantora://app/", .user_gesture = false}, V::Load},
      {"about:blank", {.uri = "about:blank"}, V::Load},
      {"other about: page", {.uri = "about:config"}, V::Refuse},
      {"form posted to the app", {.uri = "vantora://app/", .link_click = false, .user_gesture = true, .form = true},
       V::Refuse},
      {"app page in a new window", {.uri = "vantora://app/", .new_window = true, .link_click = true, .user_gesture = true},
       V::Refuse},
      {"log export blob", {.uri = "blob:vantora://app/6c1e", .link_click = true, .user_gesture = true}, V::Download},
      {"blob of another origin", {.uri = "blob:vantora://app.evil/6c1e", .link_click = true}, V::Refuse},
      {"bare blob: of the origin", {.uri = "blob:vantora://app"}, V::Refuse},
      {"clicked https link", {.uri = "https://x.org/", .link_click = true, .user_gesture = true}, V::OpenOnDesktop},
      {"clicked link, new window", {.uri = "https://x.org/", .new_window = true, .link_click = true, .user_gesture = true},
       V::OpenOnDesktop},
      {"clicked mailto", {.uri = "mailto:a@b.c", .link_click = true, .user_gesture = true}, V::OpenOnDesktop},
      {"script redirect", {.uri = "http://127.0.0.1:1/"}, V::Refuse},
      {"script redirect in a click handler", {.uri = "http://127.0.0.1:1/", .user_gesture = true}, V::Refuse},
      {"link clicked by script", {.uri = "https://x.org/", .link_click = true, .user_gesture = false}, V::Refuse},
      {"window.open by script", {.uri = "https://x.org/", .new_window = true}, V::Refuse},
      {"form posted elsewhere", {.uri = "https://x.org/", .link_click = false, .user_gesture = true, .form = true},
       V::Refuse},
      {"clicked file link", {.uri = "file:///etc/passwd", .link_click = true, .user_gesture = true}, V::Refuse},
      {"clicked javascript: link", {.uri = "javascript:alert(1)", .link_click = true, .user_gesture = true}, V::Refuse},
      {"look-alike origin", {.uri = "vantora://app.evil/", .link_click = true, .user_gesture = true}, V::Refuse},
      {"no address", {.uri = ""}, V::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_navigation(c.request, kOrigin), c.verdict) << c.label;
  // A development server's page keeps its own origin.
  EXPECT_EQ(decide_navigation({.uri = "http://127.0.0.1:1421/"}, "http://127.0.0.1:1421"), V::Load);
  EXPECT_EQ(decide_navigation({.uri = "blob:http://127.0.0.1:1421/9"}, "http://127.0.0.1:1421"), V::Download);
}

TEST(UserScriptPattern, KeepsSchemeAndHostAndDropsThePort) {
  const struct {
    const char* origin;
    const char* pattern;
  } cases[] = {
      {"vantora://app", "vantora://app/*"},
      {"http://127.0.0.1:1421", "http://127.0.0.1/*"},
      {"http://127.0.0.1:1421/", "http://127.0.0.1/*"},
      {"http://localhost", "http://localhost/*"},
      {"http://[::1]:1421", "http://[::1]/*"},
      {"http://[::1]", "http://[::1]/*"},
  };
  for (const auto& c : cases) EXPECT_EQ(user_script_pattern(c.origin), c.pattern) << c.origin;
}

// The codeset after the dot is ignored, and an empty name counts as no language. "Ca_ES" guards
// against testing only for a leading "C".
TEST(Language, OnlyTheCAndPosixLocalesNameNoLanguage) {
  for (const char* name : {"C", "C.UTF-8", "C.utf8", "POSIX", ""}) {
    EXPECT_TRUE(names_no_language(name)) << name;
  }
  for (const char* name : {"en_US.UTF-8", "de_DE", "de", "Ca_ES"}) {
    EXPECT_FALSE(names_no_language(name)) << name;
  }
}

}  // namespace
}  // namespace vantora::shell

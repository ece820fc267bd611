#include "shell/launch_server.h"

#include <libpq-fe.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/secret_text.h"

namespace vantora::shell {
namespace {

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;
using Settings = std::map<std::string, std::string>;

// The options that carry a value, keyword -> value.
Settings settings_of(const PQconninfoOption* options) {
  Settings settings;
  for (const auto* option = options; option && option->keyword; ++option) {
    if (option->val && *option->val) settings[option->keyword] = option->val;
  }
  return settings;
}

// Whether the environment names a server at all: without a URI, PG* variables are the request.
bool environment_names_a_server() {
  for (const char* name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGDATABASE"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// libpq's modes on those the page offers; nothing is ever silently weakened.
std::optional<std::string> page_ssl_mode(const std::string& mode) {
  if (mode == "disable" || mode == "prefer" || mode == "require" || mode == "verify-ca" ||
      mode == "verify-full") {
    return mode;
  }
  if (mode == "allow") return std::string("prefer");  // either way a plain session may result
  return std::nullopt;
}

// A password can only be in user information (after "//", before '@') or under the keyword
// "password", spelled out or percent-encoded: text without '@', '%' and that word holds none.
bool could_hold_a_password(std::string_view text) {
  if (text.find_first_of("@%") != std::string_view::npos) return true;
  std::string lower(text);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("password") != std::string::npos;
}

LaunchServerResult refused(std::string error) { return {std::nullopt, std::move(error)}; }

bool is_uri(const std::string& text) {
  return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

// "user@host[:port]" or "user@[v6]:port"; nullopt when it is not that.
std::optional<LaunchSsh> bastion_of(std::string_view text) {
  const auto at = text.rfind('@');
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  LaunchSsh ssh;
  ssh.username = std::string(text.substr(0, at));
  std::string_view rest = text.substr(at + 1);
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    ssh.host = std::string(rest.substr(1, close - 1));
    rest = rest.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else {
    const auto colon = rest.find(':');
    ssh.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) port = rest.substr(colon + 1);
  }
  if (ssh.host.empty()) return std::nullopt;
  if (!port.empty()) {
    const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), ssh.port);
    if (failure != std::errc{} || end != port.data() + port.size() || ssh.port < 1 || ssh.port > 65535) {
      return std::nullopt;
    }
  }
  return ssh;
}

// The URI without its `ssh` setting, which libpq would refuse, and the bastion it names.
struct SplitUri {
  std::string uri;
  std::optional<std::string> ssh;
};
SplitUri without_ssh_setting(const std::string& uri) {
  const auto question = uri.find('?');
  if (!is_uri(uri) || question == std::string::npos) return {uri, std::nullopt};
  SplitUri split{uri.substr(0, question), std::nullopt};
  std::string kept;
  std::string_view query = std::string_view(uri).substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (pair.rfind("ssh=", 0) == 0) {
      split.ssh = std::string(pair.substr(4));
    } else if (!pair.empty()) {
      kept += (kept.empty() ? "" : "&") + std::string(pair);
    }
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  if (!kept.empty()) split.uri += "?" + kept;
  return split;
}

}  // namespace

LaunchServerResult launch_server_from(const std::optional<std::string>& given_uri) {
  if (!given_uri && !environment_names_a_server()) return {};
  std::optional<std::string> uri;
  std::optional<LaunchSsh> bastion;
  if (given_uri) {
    auto split = without_ssh_setting(*given_uri);
    uri = std::move(split.uri);
    if (split.ssh) {
      bastion = bastion_of(*split.ssh);
      if (!bastion) return refused("cannot use the connection URI: ssh must be user@host or user@host:port");
    }
  }

  Settings given;
  if (uri) {
    char* message = nullptr;
    Options parsed(PQconninfoParse(uri->c_str(), &message), &PQconninfoFree);
    if (!parsed) {
      // libpq quotes what it could not read, which may be a password (percent-decoded or not):
      // from a text that could hold one, only libpq's own words are kept.
      std::string text = message ? message : "";
      if (could_hold_a_password(*uri)) text = without_quoted_input(text);
      PQfreemem(message);
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      if (text.empty()) text = "libpq cannot parse it";
      return refused("cannot use the connection URI: " + mask_connection_passwords(text));
    }
    given = settings_of(parsed.get());
  }
  const bool uri_has_password = given.count("password") > 0;
  // A malformed URI may put its password where the port goes ("postgresql://u:pw/x@h"): a port
  // from such a URI is not repeated.
  const bool port_shown = given.count("port") == 0 || !could_hold_a_password(*uri);
  // The environment and libpq's built-in defaults (the user name is the login name).
  Options defaults(PQconndefaults(), &PQconninfoFree);
  for (auto& [keyword, value] : settings_of(defaults.get())) given.emplace(keyword, value);

  LaunchServer server;
  server.host = given.count("host") ? given["host"] : given.count("hostaddr") ? given["hostaddr"] : "localhost";
  const std::string port = given.count("port") ? given["port"] : "5432";
  const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), server.port);
  if (failure != std::errc{} || end != port.data() + port.size() || server.port < 1 ||
      server.port > 65535) {
    const std::string shown = port_shown ? " \"" + port + "\"" : "";
    return refused("cannot use the connection URI: port" + shown + " is not a number from 1 to 65535");
  }
  server.username = given["user"];
  server.database = given.count("dbname") ? given["dbname"] : server.username;
  const std::string mode = given.count("sslmode") ? given["sslmode"] : "prefer";
  const auto ssl_mode = page_ssl_mode(mode);
  if (!ssl_mode) return refused("cannot use the connection URI: sslmode " + mode + " is not supported");
  server.ssl_mode = *ssl_mode;
  server.password_ignored = uri_has_password;
  server.ssh = std::move(bastion);
  return {server, {}};
}

std::string launch_server_json(const LaunchServer& server) {
  nlohmann::ordered_json object = {
      {"host", server.host},         {"port", server.port},
      {"username", server.username}, {"database", server.database},
      {"sslMode", server.ssl_mode},
  };
  if (server.ssh) {
    object["ssh"] = {{"host", server.ssh->host}, {"port", server.ssh->port}, {"username", server.ssh->username}};
  }
  // Command-line bytes need not be UTF-8: such bytes become U+FFFD rather than invalid JSON.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vantora::shell

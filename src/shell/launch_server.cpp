#include "shell/launch_server.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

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

LaunchServerResult refused(std::string error) { return {std::nullopt, std::move(error)}; }

}  // namespace

LaunchServerResult launch_server_from(const std::optional<std::string>& uri) {
  if (!uri && !environment_names_a_server()) return {};

  Settings given;
  if (uri) {
    char* message = nullptr;
    Options parsed(PQconninfoParse(uri->c_str(), &message), &PQconninfoFree);
    if (!parsed) {
      // libpq may quote the offending part, which could be a password: only a URI without
      // user information gets libpq's own description.
      std::string text = message && uri->find('@') == std::string::npos ? message : "libpq cannot parse it";
      PQfreemem(message);
      while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
      return refused("cannot use the connection URI: " + text);
    }
    given = settings_of(parsed.get());
  }
  const bool uri_has_password = given.count("password") > 0;
  // The environment and libpq's built-in defaults (the user name is the login name).
  Options defaults(PQconndefaults(), &PQconninfoFree);
  for (auto& [keyword, value] : settings_of(defaults.get())) given.emplace(keyword, value);

  LaunchServer server;
  server.host = given.count("host") ? given["host"] : given.count("hostaddr") ? given["hostaddr"] : "localhost";
  const std::string port = given.count("port") ? given["port"] : "5432";
  const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), server.port);
  if (failure != std::errc{} || end != port.data() + port.size() || server.port < 1 ||
      server.port > 65535) {
    return refused("cannot use the connection URI: port \"" + port + "\" is not a number from 1 to 65535");
  }
  server.username = given["user"];
  server.database = given.count("dbname") ? given["dbname"] : server.username;
  const std::string mode = given.count("sslmode") ? given["sslmode"] : "prefer";
  const auto ssl_mode = page_ssl_mode(mode);
  if (!ssl_mode) return refused("cannot use the connection URI: sslmode " + mode + " is not supported");
  server.ssl_mode = *ssl_mode;
  server.password_ignored = uri_has_password;
  return {server, {}};
}

std::string launch_server_json(const LaunchServer& server) {
  const nlohmann::ordered_json object = {
      {"host", server.host},         {"port", server.port},
      {"username", server.username}, {"database", server.database},
      {"sslMode", server.ssl_mode},
  };
  // Command-line bytes need not be UTF-8: such bytes become U+FFFD rather than invalid JSON.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vantora::shell

#include "connection/session_settings.h"

#include "connection/trusted_roots.h"

namespace vantora {

namespace {

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ",") + part;
  return text;
}

}  // namespace

std::optional<std::string_view> setting_with_nul(const ConnectRequest& request) {
  const std::pair<std::string_view, const std::string*> settings[] = {
      {"host", &request.host},
      {"user name", &request.username},
      {"password", &request.password},
      {"database name", &request.database},
  };
  for (const auto& [name, value] : settings) {
    if (value->find('\0') != std::string::npos) return name;
  }
  return std::nullopt;
}

SessionSettings::SessionSettings(const ConnectRequest& request, const std::vector<std::string>& addresses)
    : hosts_(addresses.empty() ? request.host : joined(std::vector<std::string>(addresses.size(), request.host))),
      addresses_(joined(addresses)),
      port_(std::to_string(request.port)),
      roots_(trusted_roots_file(request.ssl_mode)) {
  // Structured settings: no value can add or change another setting, and a database name is
  // never read as a connection string.
  auto add = [this](const char* keyword, const char* value) {
    keywords_.push_back(keyword);
    values_.push_back(value);
  };
  // One host entry per address: libpq pairs the two lists, tries them in order, and uses the
  // port for every entry.
  add("host", hosts_.c_str());
  if (!addresses_.empty()) add("hostaddr", addresses_.c_str());
  add("port", port_.c_str());
  add("user", request.username.c_str());
  add("password", request.password.c_str());
  add("dbname", request.database.c_str());
  add("sslmode", ssl_mode_name(request.ssl_mode));
  add("sslrootcert", roots_.c_str());
  add("client_encoding", "UTF8");

  numbers_ = {std::to_string(kKeepalivesIdleSeconds), std::to_string(kKeepalivesIntervalSeconds),
              std::to_string(kKeepalivesCount), std::to_string(kTcpUserTimeoutMs),
              std::to_string(kConnectDeadline.count())};
  add("keepalives", "1");
  add("keepalives_idle", numbers_[0].c_str());
  add("keepalives_interval", numbers_[1].c_str());
  add("keepalives_count", numbers_[2].c_str());
  add("tcp_user_timeout", numbers_[3].c_str());
  // libpq's own limit per host; the connect loop enforces kConnectDeadline over the whole attempt.
  add("connect_timeout", numbers_[4].c_str());
  add(nullptr, nullptr);
}

}  // namespace vantora

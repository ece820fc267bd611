// The one error of every connection-manager operation. Its text is what the commands pass
// on to the page.
#pragma once

#include <exception>
#include <string>

namespace vantora {

class ConnectionError : public std::exception {
 public:
  enum class Kind { ConnectionFailed, ConnectionNotFound, QueryFailed };

  static ConnectionError connection_failed(std::string client_text) {
    return {Kind::ConnectionFailed, "Connection failed: " + client_text};
  }
  static ConnectionError connection_not_found(const std::string& connection_id) {
    return {Kind::ConnectionNotFound, "Connection not found: " + connection_id};
  }
  static ConnectionError query_failed(std::string client_text) {
    return {Kind::QueryFailed, "Query failed: " + client_text};
  }

  Kind kind() const noexcept { return kind_; }
  const std::string& text() const noexcept { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  ConnectionError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
};

}  // namespace vantora

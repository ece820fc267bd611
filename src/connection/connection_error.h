// The one error of every connection-manager operation. Its text is what the commands pass
// on to the page.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "types/failure_code.h"

namespace vantora {

class ConnectionError : public std::exception {
 public:
  enum class Kind { ConnectionFailed, ConnectionNotFound, QueryFailed, ConnectionLost };

  static ConnectionError connection_failed(std::string client_text) {
    return {Kind::ConnectionFailed, "Connection failed: " + client_text};
  }
  // A step of reaching the server through an SSH bastion failed; `step` names it for the page
  // (see ConnectResponse::error_kind), `fingerprint` is the host key's when it is at fault.
  static ConnectionError tunnel_failed(std::string step, std::string client_text,
                                       std::optional<std::string> fingerprint = std::nullopt) {
    ConnectionError error{Kind::ConnectionFailed, "Connection failed: " + client_text};
    error.step_ = std::move(step);
    error.fingerprint_ = std::move(fingerprint);
    return error;
  }
  static ConnectionError connection_not_found(const std::string& connection_id) {
    return {Kind::ConnectionNotFound, "Connection not found: " + connection_id};
  }
  static ConnectionError query_failed(std::string client_text) {
    return {Kind::QueryFailed, "Query failed: " + client_text};
  }

  // The session ended (found dead while idle, or under a statement).
  static ConnectionError connection_lost(std::string client_text) {
    return {Kind::ConnectionLost, "Connection lost: " + client_text};
  }

  Kind kind() const noexcept { return kind_; }
  FailureCode code() const noexcept {
    switch (kind_) {
      case Kind::ConnectionFailed: return FailureCode::ConnectionFailed;
      case Kind::ConnectionNotFound: return FailureCode::NotConnected;
      case Kind::QueryFailed: return FailureCode::QueryFailed;
      case Kind::ConnectionLost: return FailureCode::ConnectionLost;
    }
    return FailureCode::Internal;
  }
  const std::string& text() const noexcept { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }
  const std::optional<std::string>& step() const noexcept { return step_; }
  const std::optional<std::string>& fingerprint() const noexcept { return fingerprint_; }

 private:
  ConnectionError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  std::optional<std::string> step_;
  std::optional<std::string> fingerprint_;
};

// What a user's statement answers when its connection had ended and was opened again: the
// statement itself is never re-run on its own.
inline std::string reconnected_text(const std::string& lost_because) {
  return "Connection re-established: the statement did not run, because the earlier connection was lost (" +
         lost_because + ")";
}

}  // namespace vantora

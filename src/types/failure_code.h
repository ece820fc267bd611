// The kind of a failure, sent beside its text so that the page acts on the kind and shows the
// text: a rejection's `code`, and the `errorCode` of a record that carries a failure.
#pragma once

#include <string_view>

namespace vantora {

enum class FailureCode {
  NotConnected,      // the server has no connection (never opened, or closed)
  ConnectionFailed,  // a connection could not be opened
  ConnectionLost,    // the session ended; the page shows the server as lost
  Reconnected,       // the session had ended and was opened again; the statement did not run
  QueryFailed,       // the server or libpq refused the statement; the connection stays usable
  Cancelled,         // the user stopped it
  InvalidArgs,       // the arguments do not decode, or do not fit together
  NotFound,          // no such command, or nothing stored under the key
  Conflict,          // an execution with that id is already running
  FileFailed,        // the file could not be written
  Refused,           // a command refused for a reason of its own (its text says which)
  Internal,          // anything else: a library's failure, a malformed reply
};

constexpr std::string_view failure_code_name(FailureCode code) {
  switch (code) {
    case FailureCode::NotConnected: return "not_connected";
    case FailureCode::ConnectionFailed: return "connection_failed";
    case FailureCode::ConnectionLost: return "connection_lost";
    case FailureCode::Reconnected: return "reconnected";
    case FailureCode::QueryFailed: return "query_failed";
    case FailureCode::Cancelled: return "cancelled";
    case FailureCode::InvalidArgs: return "invalid_args";
    case FailureCode::NotFound: return "not_found";
    case FailureCode::Conflict: return "conflict";
    case FailureCode::FileFailed: return "file_failed";
    case FailureCode::Refused: return "refused";
    case FailureCode::Internal: return "internal";
  }
  return "internal";
}

}  // namespace vantora

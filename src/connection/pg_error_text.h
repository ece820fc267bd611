// The texts of libpq failures, as the connection manager passes them on.
#pragma once

#include <libpq-fe.h>

#include <string>

#include "types/records.h"

namespace vantora {

// libpq's message with the trailing line break (and blanks) removed.
std::string trim_client_text(std::string text);

// The connection's current error message, trimmed.
std::string connection_error_text(const PGconn* connection);

// A failed result: "db error: SEVERITY: message" with "\nDETAIL: " and "\nHINT: " lines when the
// server sent them; libpq's own message when the failure was made by libpq (no fields).
std::string result_error_text(const PGresult* result);

// A notice's severity, message, detail and hint.
ServerNotice server_notice(const PGresult* notice);

// A server error's fields besides its text (position as the server sent it, within the statement
// text sent); nullopt for a failure libpq made itself.
std::optional<ServerErrorFields> server_error_fields(const PGresult* result);

// True when `result` carries a server error of severity FATAL.
bool is_fatal_server_error(const PGresult* result);

}  // namespace vantora

/*
 * Turns libpq errors and notices into the texts and field records handed to callers. Fields are
 * copied out of the PGresult into strings, so what is returned outlives it. Whether a primary
 * message is present decides if a failure is described by its fields or by libpq's own text.
 * Connection errors have no PGresult and pass through password masking instead.
 */
#include "connection/pg_error_text.h"

#include "runtime/secret_text.h"

#include <cstring>

namespace vantora {
namespace {

std::string field(const PGresult* result, int code) {
  const char* value = PQresultErrorField(result, code);
  return value ? value : "";
}

std::optional<std::string> optional_field(const PGresult* result, int code) {
  const char* value = PQresultErrorField(result, code);
  if (!value || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Falls back to the severity the server may translate when it sends no untranslated one.
std::string severity(const PGresult* result) {
  std::string text = field(result, PG_DIAG_SEVERITY_NONLOCALIZED);  // never translated
  return text.empty() ? field(result, PG_DIAG_SEVERITY) : text;
}

}  // namespace

std::string trim_client_text(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string connection_error_text(const PGconn* connection) {
  // libpq quotes settings it refuses (a host field may hold a whole URI): no password passes.
  return mask_connection_passwords(trim_client_text(PQerrorMessage(connection)));
}

std::string result_error_text(const PGresult* result) {
  const std::string primary = field(result, PG_DIAG_MESSAGE_PRIMARY);
  if (primary.empty()) return trim_client_text(PQresultErrorMessage(result));
  // Severity ERROR and primary "division by zero" give "db error: ERROR: division by zero"; detail
  // and hint add a line each only when not empty.
  std::string text = "db error: " + severity(result) + ": " + primary;
  if (auto detail = field(result, PG_DIAG_MESSAGE_DETAIL); !detail.empty()) text += "\nDETAIL: " + detail;
  if (auto hint = field(result, PG_DIAG_MESSAGE_HINT); !hint.empty()) text += "\nHINT: " + hint;
  return text;
}

ServerNotice server_notice(const PGresult* notice) {
  ServerNotice read;
  read.severity = severity(notice);
  read.message = field(notice, PG_DIAG_MESSAGE_PRIMARY);
  // Without a primary field, the whole text libpq formats for the notice stands in, so the message
  // is not left blank needlessly.
  if (read.message.empty()) read.message = trim_client_text(PQresultErrorMessage(notice));
  read.detail = optional_field(notice, PG_DIAG_MESSAGE_DETAIL);
  read.hint = optional_field(notice, PG_DIAG_MESSAGE_HINT);
  return read;
}

std::optional<ServerErrorFields> server_error_fields(const PGresult* result) {
  if (field(result, PG_DIAG_MESSAGE_PRIMARY).empty()) return std::nullopt;
  ServerErrorFields fields;
  fields.sql_state = optional_field(result, PG_DIAG_SQLSTATE);
  if (auto position = optional_field(result, PG_DIAG_STATEMENT_POSITION)) {
    // Digits only, from the server; anything else is left out rather than guessed.
    std::int64_t value = 0;
    // "15" gives 1 * 10 + 5 = 15. A non-digit, 12 or more characters, or a value of 0 leaves the
    // position unset; positions count from 1.
    bool digits = !position->empty() && position->size() < 12;
    for (char c : *position) {
      if (c < '0' || c > '9') digits = false;
      else value = value * 10 + (c - '0');
    }
    if (digits && value > 0) fields.position = value;
  }
  fields.detail = optional_field(result, PG_DIAG_MESSAGE_DETAIL);
  fields.hint = optional_field(result, PG_DIAG_MESSAGE_HINT);
  fields.context = optional_field(result, PG_DIAG_CONTEXT);
  return fields;
}

// PANIC counts too: both levels end the session, while an ERROR leaves it usable.
bool is_fatal_server_error(const PGresult* result) {
  const std::string level = severity(result);
  return level == "FATAL" || level == "PANIC";
}

}  // namespace vantora

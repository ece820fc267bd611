#include "connection/pg_error_text.h"

#include "runtime/secret_text.h"

#include <cstring>

namespace vantora {
namespace {

std::string field(const PGresult* result, int code) {
  const char* value = PQresultErrorField(result, code);
  return value ? value : "";
}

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
  std::string text = "db error: " + severity(result) + ": " + primary;
  if (auto detail = field(result, PG_DIAG_MESSAGE_DETAIL); !detail.empty()) text += "\nDETAIL: " + detail;
  if (auto hint = field(result, PG_DIAG_MESSAGE_HINT); !hint.empty()) text += "\nHINT: " + hint;
  return text;
}

bool is_fatal_server_error(const PGresult* result) {
  const std::string level = severity(result);
  return level == "FATAL" || level == "PANIC";
}

}  // namespace vantora

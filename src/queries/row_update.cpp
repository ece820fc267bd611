#include "queries/row_update.h"

#include <algorithm>

#include "queries/checked_update.h"
#include "queries/identifier.h"
#include "queries/statement.h"

namespace vantora {
namespace {

// The parameter text of a non-null value: strings as they are, everything else as its
// compact JSON text (numbers, true/false, arrays and objects).
std::string parameter_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// Appends "$n" for `value` and returns its placeholder.
std::string bind(QueryParams& params, const nlohmann::json& value) {
  params.emplace_back(parameter_text(value));
  return "$" + std::to_string(params.size());
}

std::string join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string joined;
  for (const auto& part : parts) {
    if (!joined.empty()) joined += separator;
    joined += part;
  }
  return joined;
}

bool holds_zero_byte(const UpdateStatement& statement) {
  const auto has_zero = [](const std::string& text) {
    return text.find('\0') != std::string::npos;
  };
  return has_zero(statement.sql) ||
         std::any_of(statement.params.begin(), statement.params.end(),
                     [&](const auto& param) { return param && has_zero(*param); });
}

}  // namespace

Outcome<UpdateStatement> build_update_statement(const UpdateRowRequest& request) {
  using Result = Outcome<UpdateStatement>;
  UpdateStatement statement;

  if (!request.updates.is_object()) return Result::failure("Updates must be an object");
  std::vector<std::string> assignments;
  for (const auto& [column, value] : request.updates.items()) {
    const std::string target = value.is_null() ? "NULL" : bind(statement.params, value);
    assignments.push_back(quote_unchecked(column) + " = " + target);
  }
  if (assignments.empty()) return Result::failure("No updates provided");

  if (!request.primary_key_values.is_object()) {
    return Result::failure("Primary key values must be an object");
  }
  std::vector<std::string> conditions;
  for (const auto& [column, value] : request.primary_key_values.items()) {
    const std::string test = value.is_null() ? " IS NULL" : " = " + bind(statement.params, value);
    conditions.push_back(quote_unchecked(column) + test);
  }
  if (conditions.empty()) return Result::failure("No primary key values provided");

  statement.sql = "UPDATE " + quote_unchecked(request.schema_name) + "." +
                  quote_unchecked(request.table_name) + " SET " + join(assignments, ", ") +
                  " WHERE " + join(conditions, " AND ");
  return statement;
}

asio::awaitable<Outcome<UpdateRowResponse>> update_row(Session& session,
                                                       UpdateRowRequest request) {
  if (request.expected) {
    auto checked = co_await checked_update_row(session, std::move(request));
    co_return checked;
  }
  auto statement = build_update_statement(request);
  if (!statement) co_return Outcome<UpdateRowResponse>::failure(statement.error());

  UpdateRowResponse response;
  // Statement text and parameters travel as C strings: a zero byte would cut them short.
  // PostgreSQL text cannot hold one, so the server would refuse it anyway.
  if (holds_zero_byte(statement.value())) {
    response.error = "Names and values cannot contain a null byte";
    co_return response;
  }
  try {
    UpdateStatement& ready = statement.value();
    response.rows_affected = co_await execute_statement(
        session, std::move(ready.sql), std::move(ready.params));
    response.success = true;
  } catch (const ConnectionError& error) {
    response.error = error.text();
  }
  co_return response;
}

}  // namespace vantora

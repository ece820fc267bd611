#include "queries/checked_update.h"

#include <algorithm>
#include <set>

#include "values/result_rows.h"
#include "queries/identifier.h"
#include "queries/row_update.h"
#include "queries/statement.h"
#include "queries/table_filter.h"
#include "queries/table_shape.h"

namespace vantora {
namespace {

// A JSON array (how array cells reach the page) as PostgreSQL's array literal.
std::string array_literal(const nlohmann::json& array) {
  std::string text = "{";
  for (const auto& element : array) {
    if (text.size() > 1) text.push_back(',');
    if (element.is_null()) {
      text += "NULL";
    } else if (element.is_array()) {
      text += array_literal(element);
    } else {
      const std::string plain = element.is_string() ? element.get<std::string>() : element.dump();
      text.push_back('"');
      for (char c : plain) {
        if (c == '"' || c == '\\') text.push_back('\\');
        text.push_back(c);
      }
      text.push_back('"');
    }
  }
  return text + "}";
}

// Strings as they are (the server's text of the value), arrays as array literals, everything
// else as its JSON text.
std::string parameter_text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) return array_literal(value);
  return value.dump();
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// "" when the request may write this table, else why not.
std::string refusal(const UpdateRowRequest& request, const TableShape& shape) {
  if (auto reason = read_only_reason(shape); !reason.empty()) return reason;
  std::set<std::string> given;
  for (const auto& item : request.primary_key_values.items()) given.insert(item.key());
  const std::set<std::string> key(shape.key_columns.begin(), shape.key_columns.end());
  if (given != key) return "The row must be identified by the table's key";
  for (const auto* values : {&request.updates, &*request.expected}) {
    for (const auto& item : values->items()) {
      if (!shape.column(item.key())) return "The table has no column \"" + item.key() + "\"";
    }
  }
  for (const auto& item : request.updates.items()) {
    if (contains(shape.read_only_columns, item.key())) {
      return "Column \"" + item.key() + "\" is generated and cannot be changed";
    }
  }
  return std::string();
}

// "<key> = $n AND …" for the row's key values.
std::string key_conditions(const UpdateRowRequest& request, QueryParams& params) {
  std::string text;
  for (const auto& [column, value] : request.primary_key_values.items()) {
    if (!text.empty()) text += " AND ";
    text += quote_unchecked(column);
    text += value.is_null() ? " IS NULL"
                            : " OPERATOR(pg_catalog.=) " + bind_parameter(params, parameter_text(value));
  }
  return text;
}

// "AND <column> … $n" for every value as loaded, built only from operators named with their
// schema. json and jsonb are compared as jsonb (json has no equality), so as the server compares
// them: a document's text as the page received it (a string), or a structured value as its JSON
// text. Every other column compares its text with the text of the loaded value read as the
// column's type: exact for every type, also those without an equality (xml, point, json[]) or
// with a loose one (box compares areas), and no operator is looked up by name.
std::string unchanged_conditions(const nlohmann::json& expected, const TableShape& shape,
                                 QueryParams& params) {
  std::string text;
  for (const auto& [column, value] : expected.items()) {
    text += " AND ";
    const std::string quoted = quote_unchecked(column);
    if (value.is_null()) {
      text += quoted + " IS NULL";
    } else if (contains(shape.json_columns, column)) {
      const std::string text_of_value = value.is_string() ? value.get<std::string>() : value.dump();
      text += "CAST(" + quoted + " AS pg_catalog.jsonb) OPERATOR(pg_catalog.=) CAST(" +
              bind_parameter(params, text_of_value) + " AS pg_catalog.jsonb)";
    } else {
      const std::string& type = shape.column(column)->type;  // a column: checked by refusal()
      text += "CAST(" + quoted + " AS pg_catalog.text) OPERATOR(pg_catalog.=) CAST(CAST(" +
              bind_parameter(params, parameter_text(value)) + " AS " + type + ") AS pg_catalog.text)";
    }
  }
  return text;
}

// A json or jsonb column takes a structured value as its JSON text (an array is a JSON array
// there, not an array literal); a string is the text the user typed.
std::string assignments(const nlohmann::json& updates, const TableShape& shape, QueryParams& params) {
  std::string text;
  for (const auto& [column, value] : updates.items()) {
    if (!text.empty()) text += ", ";
    const bool json_text = contains(shape.json_columns, column) && !value.is_string();
    text += quote_unchecked(column) + " = " +
            (value.is_null() ? std::string("NULL")
                             : bind_parameter(params, json_text ? value.dump() : parameter_text(value)));
  }
  return text;
}

bool holds_zero_byte(const std::string& sql, const QueryParams& params) {
  if (sql.find('\0') != std::string::npos) return true;
  return std::any_of(params.begin(), params.end(), [](const auto& param) {
    return param && param->find('\0') != std::string::npos;
  });
}

// The first row of a text-format `result` as a row array, or nullopt without rows.
std::optional<std::string> first_row_json(const PgResult& result) {
  if (PQntuples(result.get()) == 0) return std::nullopt;
  const RowArrayWriter writer(*result);
  std::string row;
  std::vector<TruncatedValue> cut;
  writer.append_row(row, *result, 0, CellLimit{ReplyBudget{}.max_value_bytes}, cut);
  return row;
}

// Rows written back to the page are read in text format, like every table page.
StatementOptions text_rows() { return StatementOptions{ResultFormat::Text, nullptr}; }

// Runs `update` (… RETURNING *) in a transaction of its own, committed only when it changed
// exactly one row: the written row, nullopt when it changed none, or why nothing was saved (more
// than one row, or the server's refusal). The page session is never left inside a transaction.
asio::awaitable<Outcome<std::optional<std::string>>> write_one_row(Session& session, std::string update,
                                                                   QueryParams params) {
  using Result = Outcome<std::optional<std::string>>;
  const auto state = co_await session.transaction_state();
  if (state && *state != TransactionState::Idle) {
    co_return Result::failure("The session is inside a transaction; nothing was saved");
  }
  std::string begin = "BEGIN";
  co_await session.query(std::move(begin));
  std::optional<PgResult> updated;
  std::optional<std::string> refused;
  try {
    updated = co_await fetch_result(session, std::move(update), std::move(params), text_rows());
  } catch (const ConnectionError& error) {
    refused = error.text();
  }
  const int rows = updated ? PQntuples(updated->get()) : 0;
  if (refused || rows > 1) {
    std::string rollback = "ROLLBACK";
    co_await session.query(std::move(rollback));
    if (refused) co_return Result::failure(std::move(*refused));
    co_return Result::failure("The key matched " + std::to_string(rows) + " rows; nothing was saved");
  }
  std::string commit = "COMMIT";
  co_await session.query(std::move(commit));
  co_return rows == 1 ? first_row_json(*updated) : std::nullopt;
}

}  // namespace

asio::awaitable<Outcome<UpdateRowResponse>> checked_update_row(Session& session,
                                                               UpdateRowRequest request) {
  using Result = Outcome<UpdateRowResponse>;
  if (auto refusal = update_request_refusal(request); !refusal.empty()) co_return Result::failure(std::move(refusal));
  auto table = quote_qualified_identifier(request.schema_name, request.table_name);
  if (!table) co_return Result::failure(table.error());

  UpdateRowResponse response;
  try {
    const TableShape shape = co_await get_table_shape(session, table.value());
    if (auto reason = refusal(request, shape); !reason.empty()) {
      response.error = reason;
      response.error_code = FailureCode::Refused;
      co_return response;
    }
    QueryParams params;
    // ONLY: the key is unique in this table alone, never across the tables that inherit from it.
    const std::string target = shape.kind == 'p' ? table.value() : "ONLY " + table.value();
    std::string sql = "UPDATE " + target + " SET " + assignments(request.updates, shape, params);
    QueryParams key_params;
    const std::string where_key = key_conditions(request, key_params);
    std::string key_for_update = key_conditions(request, params);
    sql += " WHERE " + key_for_update + unchanged_conditions(*request.expected, shape, params) +
           " RETURNING *";
    if (holds_zero_byte(sql, params)) {
      response.error = "Names and values cannot contain a null byte";
      response.error_code = FailureCode::InvalidArgs;
      co_return response;
    }
    auto written = co_await write_one_row(session, std::move(sql), std::move(params));
    if (!written) {
      response.error = written.error();
      response.error_code = FailureCode::Refused;
      co_return response;
    }
    if (written.value()) {
      response.success = true;
      response.rows_affected = 1;
      response.row_json = std::move(written.value());
      co_return response;
    }
    // Nothing written: show what the row holds now, if it still exists.
    std::string current_sql = "SELECT * FROM " + target + " WHERE " + where_key;
    auto current =
        co_await fetch_result(session, std::move(current_sql), std::move(key_params), text_rows());
    response.conflict = true;
    response.row_json = first_row_json(current);
    response.error = response.row_json
                         ? "The row was changed by someone else since it was loaded; nothing was saved"
                         : "The row was deleted by someone else since it was loaded; nothing was saved";
    response.error_code = FailureCode::Conflict;
  } catch (const ConnectionError& error) {
    response = UpdateRowResponse{};
    response.error = error.text();
    response.error_code = error.code();
  }
  co_return response;
}

}  // namespace vantora

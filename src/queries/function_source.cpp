#include "queries/function_source.h"

#include <string_view>
#include <utility>

#include "queries/result_reader.h"
#include "queries/statement.h"
#include "runtime/terminal_text.h"

namespace vantora {
namespace {

// Every name is qualified with pg_catalog, operators too, so nothing on the search path can
// stand in for them. pg_get_functiondef refuses aggregates, so they are never passed to it.
constexpr const char* kFunctionSourceSql = R"(
        SELECT
            l.lanname::pg_catalog.text AS language,
            p.prokind::pg_catalog.text AS kind,
            CASE WHEN p.prokind OPERATOR(pg_catalog.=) 'a' THEN NULL
                 ELSE pg_catalog.pg_get_functiondef(p.oid) END AS definition,
            a.aggtransfn::pg_catalog.regprocedure::pg_catalog.text AS state_function,
            pg_catalog.format_type(a.aggtranstype, NULL) AS state_type,
            CASE WHEN a.aggfinalfn OPERATOR(pg_catalog.=) 0 THEN NULL
                 ELSE a.aggfinalfn::pg_catalog.regprocedure::pg_catalog.text END AS final_function,
            a.agginitval AS initial_value
        FROM pg_catalog.pg_proc p
        JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) p.pronamespace
        JOIN pg_catalog.pg_language l ON l.oid OPERATOR(pg_catalog.=) p.prolang
        LEFT JOIN pg_catalog.pg_aggregate a ON a.aggfnoid OPERATOR(pg_catalog.=) p.oid
        WHERE n.nspname OPERATOR(pg_catalog.=) $1::pg_catalog.name
          AND p.proname OPERATOR(pg_catalog.=) $2::pg_catalog.name
          AND pg_catalog.pg_get_function_arguments(p.oid) OPERATOR(pg_catalog.=) $3::pg_catalog.text
    )";

std::string display_name(const FunctionName& name) {
  return name.schema_name + "." + name.function_name + "(" + name.arguments + ")";
}

// Catalog text made fit for the rest of a "--" comment line: every control character escaped
// (\n, \r and the others, see escape_control_characters; a backslash doubled so the escapes
// read back) and the Unicode line and paragraph separators too, so that no name or value can
// end the comment and start a line of live SQL in the text the user copies.
std::string comment_text(std::string_view text) {
  std::string escaped = escape_control_characters(text);
  for (const auto& [separator, written] : {std::pair<std::string_view, std::string_view>{"\u2028", "\\u2028"},
                                           std::pair<std::string_view, std::string_view>{"\u2029", "\\u2029"}}) {
    for (auto at = escaped.find(separator); at != std::string::npos; at = escaped.find(separator, at)) {
      escaped.replace(at, separator.size(), written);
      at += written.size();
    }
  }
  return escaped;
}

// One comment line: "-- " + the label + the catalog text, escaped.
std::string comment_line(std::string_view label, std::string_view text) {
  return "-- " + std::string(label) + comment_text(text) + "\n";
}

// What an aggregate is made of, as SQL comments: the server keeps no CREATE text for it.
std::string aggregate_summary(const FunctionName& name, const ResultReader& row) {
  std::string text = "-- " + comment_text(display_name(name)) +
                     " is an aggregate function; PostgreSQL keeps no definition text for it.\n";
  text += comment_line("State function: ", row.text(0, 3));
  text += comment_line("State type: ", row.text(0, 4));
  text += comment_line("Final function: ", row.is_null(0, 5) ? std::string("none") : row.text(0, 5));
  text += comment_line("Initial value: ", row.is_null(0, 6) ? std::string("none") : row.text(0, 6));
  return text;
}

bool has_zero_byte(const FunctionName& name) {
  for (const auto* part : {&name.schema_name, &name.function_name, &name.arguments}) {
    if (part->find('\0') != std::string::npos) return true;
  }
  return false;
}

}  // namespace

asio::awaitable<Outcome<FunctionSourceResponse>> get_function_source(Session& session,
                                                                     FunctionName name) {
  // Parameters travel as C strings: a zero byte would cut a name short and match another one.
  if (has_zero_byte(name)) {
    co_return Outcome<FunctionSourceResponse>::failure("A function name cannot contain a zero byte");
  }
  const std::string not_found = "Function " + display_name(name) + " not found";

  QueryParams params{name.schema_name, name.function_name, name.arguments};
  auto result = co_await fetch_result(session, kFunctionSourceSql,
                                      std::move(params));
  const ResultReader reader(result.get());
  if (reader.row_count() == 0) co_return Outcome<FunctionSourceResponse>::failure(not_found);

  FunctionSourceResponse response;
  response.language = reader.text(0, 0);
  response.source = reader.text(0, 1) == "a" ? aggregate_summary(name, reader) : reader.text(0, 2);
  co_return response;
}

}  // namespace vantora

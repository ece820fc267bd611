/*
 * Serves row windows, progress and closing for the result sets held in `state.results`, each found
 * by its handle. A window is read from the stream's spill, decoded row by row and written as one
 * JSON array within the reply budget. The stream's state is then added, so the reader learns how
 * many rows have come and whether the run has ended. A window may hold fewer rows than asked for,
 * so the next offset follows from the rows received.
 */
#include "commands/result_commands.h"

#include "commands/arguments.h"
#include "commands/command_error.h"
#include "values/result_rows.h"

namespace vantora {
namespace {

// The returned shared_ptr keeps the stream object alive for the caller, even if `state.results`
// lets go of it meanwhile.
std::shared_ptr<ResultStream> stream_of(DbState& state, const Arguments& arguments) {
  const auto handle = arguments.string("handle");
  auto stream = state.results.find(handle);
  if (!stream) throw CommandError("No result with this handle is open");
  return stream;
}

// The window's rows as one JSON array in the page's form, their values cut to the stream's
// limit (by row within the window), stopping before the row that would pass the reply budget.
ResultRowsResponse window_response(const SpillWindow& window, const ResultStream& stream,
                                   const std::vector<ColumnMeta>& columns) {
  const RowArrayWriter writer(stream.column_types());
  const auto budget = ReplyBudget{}.max_rows_bytes;
  ResultRowsResponse response;
  response.offset = window.offset;
  std::string rows = "[";
  std::vector<TextCell> cells;
  std::vector<std::int64_t> cut;
  for (std::size_t index = 0; index < window.rows.size(); ++index) {
    // A row that does not decode ends the window; the rows before it are still answered.
    if (!decode_spilled_row(window.rows[index], cells)) break;
    const auto before = rows.size();
    if (index != 0) rows.push_back(',');
    cut.clear();
    writer.append_row(rows, cells, stream.value_limit(), cut);
    // The 1 is for the closing bracket. With a budget of 100 and 90 bytes written, a comma and a
    // 14-byte row make 105, so the text goes back to 90 and closes at 91. The row at index 0 stays
    // even past the budget, or a reader could never get beyond it.
    if (rows.size() + 1 > budget && index != 0) {
      rows.resize(before);
      break;
    }
    // Reached only for a row that stays, so a dropped row leaves no truncation entries.
    for (const auto column : cut) {
      const auto position = static_cast<std::size_t>(column);
      response.truncated_values.push_back(
          {static_cast<std::int64_t>(index), position < columns.size() ? columns[position].name : std::string(), column});
    }
  }
  rows.push_back(']');
  response.rows_json = std::move(rows);
  return response;
}

}  // namespace

asio::awaitable<std::string> db_result_rows(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_result_rows", args);
  auto stream = stream_of(state, arguments);
  const auto offset = arguments.int64("offset");
  const auto count = arguments.int64("count");
  if (offset < 0 || count < 0 || count > kMostWindowRows) {
    throw CommandError("invalid args for command `db_result_rows`: `offset` must be at least 0 and `count` from 0 to " +
                       std::to_string(kMostWindowRows));
  }
  // Read before the state: the rows received may only grow past what the window saw.
  const auto window = stream->spill().read(offset, count, ReplyBudget{}.max_rows_bytes);
  const auto status = stream->state();
  auto response = window_response(window, *stream, status.columns);
  response.rows_received = status.rows_received;
  // A failed run counts as complete too; db_result_status tells how it ended.
  response.complete = status.status != "running";
  co_return to_json_text(std::move(response));
}

asio::awaitable<std::string> db_result_status(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_result_status", args);
  auto status = stream_of(state, arguments)->state();
  ResultStatusResponse response;
  // Compared before the next line moves the status text away.
  response.complete = status.status != "running";
  response.status = std::move(status.status);
  response.rows_received = status.rows_received;
  response.columns = std::move(status.columns);
  response.command_tag = std::move(status.command_tag);
  response.execution_time_ms = status.execution_time_ms;
  response.error = std::move(status.error);
  response.error_fields = std::move(status.error_fields);
  response.transaction_status = std::move(status.transaction_status);
  co_return to_json_text(response);
}

asio::awaitable<std::string> db_result_close(DbState& state, const nlohmann::json& args) {
  const Arguments arguments("db_result_close", args);
  // Does not go through stream_of, so an unknown handle is not thrown here: the answer carries
  // what `close` returned.
  co_return to_json_text(ResultCloseResponse{state.results.close(arguments.string("handle"))});
}

}  // namespace vantora

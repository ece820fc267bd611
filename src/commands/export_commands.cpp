#include "commands/export_commands.h"

#include <utility>

#include "commands/arguments.h"
#include "connection/connection_error.h"
#include "executor/export_rows.h"
#include "queries/export_statement.h"
#include "runtime/uuid.h"
#include "types/request_decoding.h"

namespace vantora {
namespace {

constexpr const char* kExportRows = "db_export_rows";

std::string export_id_of(const Arguments& arguments) {
  auto id = arguments.string("exportId");
  if (!is_uuid_v4(id)) {
    throw CommandError("invalid args `exportId` for command `db_export_rows`: \"" + id +
                       "\" is not a lower-case UUID v4", FailureCode::InvalidArgs);
  }
  return id;
}

// The file and its format. `overwrite` says that the user confirmed replacing a file already at
// `path` (the window's save dialog asks); without it an existing file is refused. `formulaSafe`
// (on unless false) writes CSV texts that a spreadsheet would run as formulas as texts.
ExportTarget target_of(const Arguments& arguments) {
  ExportTarget target;
  target.path = arguments.string("path");
  target.format = parse_export_format(arguments.string("format")).value_or_throw<CommandError>();
  target.existing = arguments.optional_bool("overwrite").value_or(false) ? ExistingFile::Overwrite : ExistingFile::Refuse;
  target.formulas = arguments.optional_bool("formulaSafe").value_or(true) ? CsvFormulas::Neutralized : CsvFormulas::AsStored;
  return target;
}

// What to export: the user's SQL as it is, a table's statement and the table it reads, or a
// result already streamed to its spill file.
struct ExportSource {
  ExportStatement statement;
  std::optional<TableExportSource> table;
  std::shared_ptr<ResultStream> stream;
};

// `result: {handle}`: an open stream of one of the server's tabs.
std::shared_ptr<ResultStream> stream_of(DbState& state, const ResultExportSource& source, const std::string& server_id) {
  auto stream = state.results.find(source.handle);
  if (!stream || stream->owner().server_id != server_id) throw CommandError("No result with this handle is open", FailureCode::NotFound);
  return stream;
}

// Exactly one of `sql`, `table` and `result` is given.
ExportSource source_of(DbState& state, const Arguments& arguments, const std::string& server_id) {
  const int sources = (arguments.given("sql") ? 1 : 0) + (arguments.given("table") ? 1 : 0) +
                      (arguments.given("result") ? 1 : 0);
  if (sources != 1) throw CommandError("command db_export_rows needs exactly one of `sql`, `table` and `result`",
                                     FailureCode::InvalidArgs);
  if (auto result = arguments.optional_record("result", decode_result_export_source)) {
    return ExportSource{{}, std::nullopt, stream_of(state, *result, server_id)};
  }
  auto sql = arguments.optional_string("sql");
  if (sql) {
    check_export_query(*sql).value_or_throw<CommandError>();
    return ExportSource{ExportStatement{std::move(*sql), {}}, std::nullopt, nullptr};
  }
  auto table = arguments.optional_record("table", decode_table_export_source);
  auto statement = table_export_statement(*table).value_or_throw<CommandError>();
  return ExportSource{std::move(statement), std::move(table), nullptr};
}

// Registers the export under `id`; an id that is already running is refused.
asio::awaitable<void> register_export(DbState& state, const std::string& id,
                                      std::shared_ptr<CancellationToken> token,
                                      std::shared_ptr<const ExportProgress> progress) {
  auto guard = co_await state.executions.mutex.lock();
  QueryExecution execution{std::move(token), std::move(progress)};
  auto [entry, inserted] = state.executions.value.try_emplace(id, std::move(execution));
  if (!inserted) throw CommandError("Execution " + id + " is already running", FailureCode::Conflict);
}

asio::awaitable<void> unregister_export(DbState& state, const std::string& id) {
  auto guard = co_await state.executions.mutex.lock();
  state.executions.value.erase(id);
}

const char* status_text(ExportResult::Status status) {
  switch (status) {
    case ExportResult::Status::Completed: return "completed";
    case ExportResult::Status::Cancelled: return "cancelled";
    case ExportResult::Status::Failed: break;
  }
  return "error";
}

// Opens a session of the export's own with the server's settings (so it holds none of the
// server's sessions while it streams), exports, closes the session. Failures are the result.
asio::awaitable<ExportResult> run_export(ConnectionManager manager, ConnectRequest request, SessionSetup setup,
                                         ExportSource source, ExportTarget target,
                                         std::shared_ptr<CancellationToken> token,
                                         std::shared_ptr<ExportProgress> progress) {
  ExportResult result;
  std::string id;
  try {
    id = co_await manager.connect(std::move(request), std::move(setup));
  } catch (const ConnectionError& error) {
    result.error = error.text();
    result.error_code = error.code();
    co_return result;
  }
  try {
    auto session = co_await manager.acquire(id);
    // A table's rows in the order of its pages.
    if (source.table) co_await order_like_the_grid(session, *source.table, source.statement);
    result = co_await export_rows(session, std::move(source.statement), std::move(target), token,
                                  std::move(progress));
  } catch (const ConnectionError& error) {
    result.error = error.text();
    result.error_code = error.code();
  }
  try {
    co_await manager.disconnect(std::move(id));
  } catch (const ConnectionError&) {
    // Already gone: nothing to close.
  }
  co_return result;
}

}  // namespace

asio::awaitable<std::string> db_export_rows(DbState& state, const nlohmann::json& args) {
  // 1. Everything the export needs, refused before anything runs.
  const Arguments arguments(kExportRows, args);
  const auto server_id = arguments.string("serverId");
  const auto export_id = export_id_of(arguments);
  ExportTarget target = target_of(arguments);
  auto server = co_await get_server(state, server_id, arguments.optional_string("database"));
  auto source = source_of(state, arguments, server_id);

  // 2. Registered, so it can be cancelled and watched from the start.
  auto token = std::make_shared<CancellationToken>(state.executor);
  auto progress = std::make_shared<ExportProgress>();
  co_await register_export(state, export_id, token, progress);

  // 3. A session of its own, then the rows to the file; unregistered on every path.
  ExportResult result;
  std::exception_ptr failure;
  try {
    if (source.stream) {
      result = co_await export_stream_rows(std::move(source.stream), target, token, progress);
    } else {
      auto manager = state.connections.with_empty_registry();
      result = co_await run_export(std::move(manager), server->request(), server->setup(), std::move(source), target,
                                   token, progress);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_await unregister_export(state, export_id);
  if (failure) std::rethrow_exception(failure);

  ExportRowsResponse response;
  response.export_id = export_id;
  response.status = status_text(result.status);
  response.path = std::move(target.path);
  response.row_count = result.rows;
  response.byte_count = result.bytes;
  response.elapsed_ms = result.elapsed_ms;
  if (result.status != ExportResult::Status::Completed) {
    response.error = std::move(result.error);
    response.error_code = result.error_code;
  }
  co_return to_json_text(response);
}

asio::awaitable<std::string> db_export_progress(DbState& state, const nlohmann::json& args) {
  const auto export_id = Arguments("db_export_progress", args).string("exportId");
  // Only the executions table: never waits for the export.
  auto guard = co_await state.executions.mutex.lock();
  ExportProgressResponse response;
  auto found = state.executions.value.find(export_id);
  if (found != state.executions.value.end() && found->second.export_progress) {
    const auto& progress = *found->second.export_progress;
    response.running = true;
    response.row_count = progress.rows.load(std::memory_order_relaxed);
    response.byte_count = progress.bytes.load(std::memory_order_relaxed);
    response.elapsed_ms = progress.elapsed_ms();
  }
  co_return to_json_text(response);
}

}  // namespace vantora

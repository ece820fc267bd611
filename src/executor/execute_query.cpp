/*
 * Runs one SQL statement on a session and shapes its outcome into the records the page receives.
 * Rows pass through a callback as they arrive: a collector converts them within the row limit and
 * budget, and a spiller, when asked for, sees the same row and can signal that the first page
 * should go out while the statement runs on. When the run ends, its outcome fills the statement's
 * entry, and then the stream is ended with a copy of that entry. The outer function wraps the same
 * run as a response with a single entry.
 */
#include "executor/execute_query.h"

#include <charconv>
#include <chrono>
#include <optional>

#include "values/result_rows.h"

namespace vantora {
namespace {

QueryResult completed_result(const QueryRun& run, RowCollector& rows, std::int64_t limit) {
  QueryResult result;
  result.total_row_count = run.total_rows;
  // A SELECT that finds nothing also leaves here, though describe_command has already marked its
  // entry "rows". Testing the shape as well keeps the dereference below valid.
  if (run.total_rows == 0 || !run.shape) {
    result.total_row_count = 0;
    return result;  // no row: no columns either, even when the statement described some
  }
  result.columns = query_column_meta(*run.shape, run.type_names);
  result.rows_json = rows.take_rows_json();
  result.cuts = rows.take_cuts();
  // Rows the budget left out are more rows, as are rows past the limit.
  result.has_more = run.total_rows > limit || result.cuts.rows_kept.has_value();
  return result;
}

// What the command tag says: its text, and the count it carries ("INSERT 0 2": 2).
void describe_command(const PGresult& shape, StatementResult& entry) {
  entry.kind = PQresultStatus(&shape) == PGRES_TUPLES_OK ? "rows" : "command";
  const std::string tag = PQcmdStatus(const_cast<PGresult*>(&shape));
  if (!tag.empty()) entry.command_tag = tag;
  // PQcmdTuples gives an empty string for commands that carry no count, such as CREATE TABLE. The
  // parse has to reach the end of the text, so rows_affected stays unset for an empty or partly
  // numeric one.
  const std::string count = PQcmdTuples(const_cast<PGresult*>(&shape));
  std::uint64_t value = 0;
  const auto* end = count.data() + count.size();
  if (!count.empty() && std::from_chars(count.data(), end, value).ptr == end) entry.rows_affected = value;
}

// The first rows of a statement that goes on streaming.
QueryResult page_so_far(const RowCollector& rows, const ResultStream& stream) {
  // The collector is read, not emptied, because it goes on receiving rows after this page is sent.
  // The total is therefore the number seen so far, not the final count.
  QueryResult page;
  page.columns = stream.state().columns;
  page.rows_json = rows.rows_json_so_far();
  page.cuts = rows.cuts();
  page.total_row_count = rows.rows_seen();
  page.has_more = true;
  page.stream = stream_info(stream);
  return page;
}

// How a spilled statement ended, for its stream.
ResultStreamState ended_stream(const StatementResult& entry, const QueryResult& rows) {
  // Copies from the entry, since run_statement still returns it afterwards. After a failure or
  // cancellation `rows` is still a default QueryResult, so the columns come from that.
  ResultStreamState ended;
  ended.status = entry.status;
  ended.columns = rows.columns;
  ended.command_tag = entry.command_tag;
  ended.execution_time_ms = entry.execution_time_ms;
  ended.error = entry.error;
  ended.error_fields = entry.error_fields;
  return ended;
}

}  // namespace

std::int64_t character_count(std::string_view text) {
  std::int64_t count = 0;
  for (const char c : text) {
    // In UTF-8 a continuation byte has 10 as its top two bits. "é" is C3 A9: C3 masks to C0 and
    // counts, A9 masks to 80 and does not, so two bytes make one character.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;  // not a continuation byte
  }
  return count;
}

asio::awaitable<RanStatement> run_statement(Session& session, std::string sql, std::int64_t limit,
                                            std::shared_ptr<CancellationToken> token, ReplyBudget budget,
                                            SpillRequest* spill, PagePassed passed) {
  const auto started = std::chrono::steady_clock::now();
  // Rows are converted as they arrive, in text format (every type prints as text), so memory
  // stays bounded by the limit and the reply budget whatever the result's size; with a spill,
  // every row goes to its file as well.
  RowCollector rows(limit < 0 ? std::nullopt : std::optional<std::int64_t>(limit), budget);
  std::optional<RowSpiller> spiller;
  // The token is shared with the spiller here, before run_cancellable takes it by move below.
  if (spill && spill->streams) spiller.emplace(*spill, token, budget);
  // Captures by reference: the collector, spiller and `passed` live in this coroutine's frame,
  // which outlasts the awaited run that calls this. The collector takes the row first because the
  // spiller is handed the collector too.
  auto take = [&rows, &spiller, &passed](const PGresult& row) {
    rows.take(row);
    if (!spiller || !spiller->take(row, rows) || !passed) return;
    passed(page_so_far(rows, *spiller->stream()));
  };
  StatementOptions options{ResultFormat::Text, std::move(take)};
  auto run = co_await session.run_cancellable(std::move(sql), 0, std::move(token), std::move(options));
  RanStatement ran;
  ran.finished_at = run.finished_at;
  auto& entry = ran.entry;
  // Measured to the statement's own end, so shaping the result and ending the stream add nothing.
  // The cast truncates: 1.9 ms is reported as 1.
  entry.execution_time_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(run.finished_at - started).count());
  entry.notices = std::move(run.notices);
  entry.notices_omitted = run.notices_omitted;
  switch (run.outcome) {
    case QueryRun::Outcome::Cancelled:
      entry.status = "cancelled";
      entry.error = "Query cancelled by user";
      entry.error_code = FailureCode::Cancelled;
      break;
    case QueryRun::Outcome::Failed:
      entry.status = "error";
      entry.error = std::move(run.error);
      entry.error_code = run.error_code;
      entry.error_fields = std::move(run.error_fields);
      break;
    case QueryRun::Outcome::Completed:
      entry.status = "completed";
      if (run.shape) describe_command(*run.shape, entry);
      ran.rows = completed_result(run, rows, limit);
      break;
  }
  // Has to follow the switch, which sets the status, error and columns the stream is ended with.
  // The handle is read after end(), and it is attached whatever the outcome.
  if (spiller && spiller->stream()) {
    spiller->end(ended_stream(ran.entry, ran.rows));
    ran.rows.stream = stream_info(*spiller->stream());
  } else if (spiller) {
    // The spiller never opened a stream, so there is no outcome to record and it is ended with an
    // empty state.
    spiller->end({});
  }
  co_return ran;
}

asio::awaitable<ExecuteQueryResponse> execute_query_with_cancel(Session& session, std::string sql,
                                                                std::int64_t limit,
                                                                std::shared_ptr<CancellationToken> token,
                                                                ReplyBudget budget, SpillRequest* spill,
                                                                PagePassed passed) {
  const auto started = std::chrono::steady_clock::now();
  // Counted before the text is moved into the run below.
  const auto length = character_count(sql);
  auto ran = co_await run_statement(session, std::move(sql), limit, std::move(token), budget, spill,
                                    std::move(passed));
  ExecuteQueryResponse response;
  response.execution_time_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(ran.finished_at - started).count());
  response.status = ran.entry.status;
  response.error = ran.entry.error;
  response.error_code = ran.entry.error_code;
  // Rows, and any stream handle in them, reach the response only on completion; otherwise `result`
  // stays unset.
  if (ran.entry.status == "completed") response.result = std::move(ran.rows);
  // Zero is the index of the one entry in `statements`. A cancelled run leaves it unset.
  if (ran.entry.status == "error") response.failed_statement = 0;
  ran.entry.length = length;
  response.statements.push_back(std::move(ran.entry));
  co_return response;
}

}  // namespace vantora

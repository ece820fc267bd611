#include "executor/export_rows.h"

#include <chrono>
#include <optional>
#include <utility>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

namespace vantora {
namespace {

constexpr const char* kCursor = "vantora_export";
// Rows asked for by one FETCH.
constexpr std::int64_t kFetchRows = 10000;

// Row text is gathered up to this size, then written in one call.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

// A stream's rows are read back this many (and at most this many bytes) at a time.
constexpr std::int64_t kStreamReadRows = 10000;
constexpr std::size_t kStreamReadBytes = std::size_t{8} << 20;
// How long an export that has caught up with a running stream waits before it looks again.
constexpr std::chrono::milliseconds kStreamWait{50};

// Turns the rows of one statement into file bytes, in chunks. A write that fails stops the
// export: the failure is kept and the statement is let go through the token.
class RowSink {
 public:
  RowSink(ExportFile& file, const ExportTarget& target, CancellationToken& token, ExportProgress& progress)
      : file_(file), writer_(target.format, target.formulas), token_(token), progress_(progress) {
    buffer_.reserve(kWriteChunk + (kWriteChunk >> 2));
  }

  // Called on the connection's strand with each row; never throws (a failed allocation ends
  // the export like a failed write).
  void take(const PGresult& row) noexcept {
    if (failure_) return;
    try {
      if (!header_written_) write_header(row);
      writer_.append_row(buffer_, row, 0);
      progress_.rows.store(++rows_, std::memory_order_relaxed);
      progress_.bytes.store(flushed_ + static_cast<std::int64_t>(buffer_.size()), std::memory_order_relaxed);
      if (buffer_.size() >= kWriteChunk) flush();
    } catch (const std::exception& error) {
      fail(std::string("Export failed: ") + error.what());
    }
  }

  // After the last row: the header of a result without rows, then what is still gathered.
  void finish(const PGresult* shape) {
    if (!header_written_ && shape) write_header(*shape);
    flush();
  }

  const std::optional<std::string>& failure() const { return failure_; }
  std::int64_t rows() const { return rows_; }
  std::int64_t bytes() const { return flushed_; }

 private:
  void write_header(const PGresult& shape) {
    writer_.append_header(buffer_, shape);
    header_written_ = true;
  }

  void flush() {
    if (failure_ || buffer_.empty()) return;
    auto written = file_.write(buffer_);
    if (!written) return fail(written.error());
    flushed_ += static_cast<std::int64_t>(buffer_.size());
    progress_.bytes.store(flushed_, std::memory_order_relaxed);
    buffer_.clear();
  }

  void fail(std::string text) {
    failure_ = std::move(text);
    buffer_.clear();
    buffer_.shrink_to_fit();
    token_.cancel();
  }

  ExportFile& file_;
  ExportRowWriter writer_;
  CancellationToken& token_;
  ExportProgress& progress_;
  std::string buffer_;
  std::optional<std::string> failure_;
  bool header_written_ = false;
  std::int64_t rows_ = 0;
  std::int64_t flushed_ = 0;
};

ExportResult failed(std::string error, FailureCode code) {
  ExportResult result;
  result.status = ExportResult::Status::Failed;
  result.error = std::move(error);
  result.error_code = code;
  return result;
}

// Runs one statement of the export's transaction without rows; nullopt when it completed,
// else the export's result (failed or cancelled).
asio::awaitable<std::optional<ExportResult>> run_step(Session& session, std::string sql, QueryParams params,
                                                      const std::shared_ptr<CancellationToken>& token) {
  auto run = co_await session.run_cancellable(std::move(sql), 0, token, StatementOptions{ResultFormat::Text, {}},
                                              std::move(params));
  if (run.outcome == QueryRun::Outcome::Completed) co_return std::nullopt;
  if (run.outcome == QueryRun::Outcome::Failed) co_return failed(std::move(run.error), run.error_code);
  ExportResult cancelled;
  cancelled.status = ExportResult::Status::Cancelled;
  cancelled.error = "Export cancelled by user";
  cancelled.error_code = FailureCode::Cancelled;
  co_return cancelled;
}

ExportResult cancelled_export() {
  ExportResult cancelled;
  cancelled.status = ExportResult::Status::Cancelled;
  cancelled.error = "Export cancelled by user";
  return cancelled;
}

// Waits a little for more of a running stream's rows, or until the export is cancelled.
asio::awaitable<void> wait_for_rows(CancellationToken& token) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, kStreamWait);
  constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);
  co_await (timer.async_wait(kNoThrow) || token.wait());
}

// Why a stream that ended without all of its rows cannot be exported.
std::string incomplete_stream(const ResultStreamState& ended) {
  std::string text = ended.status == "cancelled" ? "The query was cancelled" : "The query failed";
  if (ended.error) text += ": " + *ended.error;
  return text + " before all of its rows arrived, so there is no whole result to export: run it again";
}

}  // namespace

asio::awaitable<ExportResult> export_stream_rows(std::shared_ptr<ResultStream> stream, ExportTarget target,
                                                 std::shared_ptr<CancellationToken> token,
                                                 std::shared_ptr<ExportProgress> progress) {
  auto created = ExportFile::create(target.path, target.existing);
  if (!created) co_return failed(created.error(), FailureCode::FileFailed);
  ExportFile file = std::move(created).value();

  TextColumns columns;
  for (const auto& column : stream->state().columns) columns.names.push_back(column.name);
  columns.types = stream->column_types();
  ExportRowWriter writer(target.format, target.formulas);
  std::string buffer;
  writer.append_header(buffer, columns.names);

  ExportResult result;
  std::vector<TextCell> cells;
  std::int64_t next = 0;
  std::int64_t rows = 0;
  std::int64_t written = 0;
  std::optional<std::string> failure;
  auto write_out = [&] {
    if (buffer.empty()) return true;
    auto wrote = file.write(buffer);
    if (!wrote) {
      failure = wrote.error();
      return false;
    }
    written += static_cast<std::int64_t>(buffer.size());
    progress->bytes.store(written, std::memory_order_relaxed);
    buffer.clear();
    return true;
  };
  for (;;) {
    if (token->cancelled()) break;
    // Asked before the rows are read: a stream that had ended then has every row readable.
    const bool running = stream->running();
    const auto window = stream->spill().read(next, kStreamReadRows, kStreamReadBytes);
    for (const auto& record : window.rows) {
      if (!decode_spilled_row(record, cells)) {
        failure = "The result's file " + stream->spill().path().string() + " could not be read back";
        break;
      }
      writer.append_row(buffer, columns, cells);
      progress->rows.store(++rows, std::memory_order_relaxed);
      if (buffer.size() >= kWriteChunk && !write_out()) break;
    }
    if (failure) break;
    next += static_cast<std::int64_t>(window.rows.size());
    if (!window.rows.empty()) {
      co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);  // let other commands in
    } else if (running) {
      co_await wait_for_rows(*token);
    } else {
      break;
    }
  }

  const auto ended = stream->state();
  if (failure) {
    result = failed(*failure, FailureCode::FileFailed);
  } else if (token->cancelled()) {
    result = cancelled_export();
  } else if (ended.status != "completed") {
    result = failed(incomplete_stream(ended), FailureCode::Refused);
  } else if (next != ended.rows_received) {
    result = failed("The result's file " + stream->spill().path().string() + " could not be read back whole",
                    FailureCode::FileFailed);
  } else if (!write_out()) {
    result = failed(*failure, FailureCode::FileFailed);
  } else if (auto committed = file.commit(); !committed) {
    result = failed(committed.error(), FailureCode::FileFailed);
  } else {
    result.status = ExportResult::Status::Completed;
  }
  result.rows = rows;
  result.bytes = written;
  result.elapsed_ms = progress->elapsed_ms();
  co_return result;
}

asio::awaitable<ExportResult> export_rows(Session& session, ExportStatement statement, ExportTarget target,
                                          std::shared_ptr<CancellationToken> token,
                                          std::shared_ptr<ExportProgress> progress) {
  // 1. The temporary file beside the chosen one (and the chosen file, when it is overwritten).
  auto created = ExportFile::create(target.path, target.existing);
  if (!created) co_return failed(created.error(), FailureCode::FileFailed);
  ExportFile file = std::move(created).value();

  // 2. The statement as the query of a cursor, in a transaction of its own (the session is the
  // export's alone); the statement's text ends the DECLARE, on a line of its own after it.
  RowSink sink(file, target, *token, *progress);
  auto stopped = co_await run_step(session, "BEGIN", {}, token);
  if (!stopped) {
    std::string declare = std::string("DECLARE ") + kCursor + " NO SCROLL CURSOR FOR\n" + statement.sql;
    stopped = co_await run_step(session, std::move(declare), std::move(statement.params), token);
  }
  if (stopped) {
    stopped->elapsed_ms = progress->elapsed_ms();
    co_return *stopped;  // the transaction ends with the session
  }

  // 3. The rows in batches (the server gathers the rows of one FETCH before it sends them, so
  // a single FETCH ALL would hold the whole result there first), each row in single-row text
  // mode and written as it arrives (first of it and the token). A short batch is the last.
  QueryRun run;
  for (;;) {
    StatementOptions options{ResultFormat::Text, [&sink](const PGresult& row) { sink.take(row); }};
    const std::int64_t before = sink.rows();
    run = co_await session.run_cancellable(std::string("FETCH FORWARD ") + std::to_string(kFetchRows) + " FROM " +
                                               kCursor,
                                           0, token, std::move(options));
    if (sink.failure() || run.outcome != QueryRun::Outcome::Completed || sink.rows() - before < kFetchRows) break;
  }

  // 4. Only a statement that ended with every row written is kept; otherwise the temporary
  // file goes with `file`.
  ExportResult result;
  if (sink.failure()) {
    result = failed(*sink.failure(), FailureCode::FileFailed);
  } else if (run.outcome == QueryRun::Outcome::Failed) {
    result = failed(run.error, run.error_code);
  } else if (run.outcome == QueryRun::Outcome::Cancelled) {
    result.status = ExportResult::Status::Cancelled;
    result.error = "Export cancelled by user";
    result.error_code = FailureCode::Cancelled;
  } else if (!run.shape || PQresultStatus(run.shape.get()) != PGRES_TUPLES_OK) {
    result = failed("The export's statement returned no rows to write", FailureCode::Refused);
  } else if (auto ended = co_await run_step(session, "COMMIT", {}, token)) {
    result = std::move(*ended);
  } else {
    sink.finish(run.shape.get());
    auto committed = sink.failure() ? Outcome<bool>::failure(*sink.failure()) : file.commit();
    if (committed) {
      result.status = ExportResult::Status::Completed;
    } else {
      result = failed(committed.error(), FailureCode::FileFailed);
    }
  }
  result.rows = sink.rows();
  result.bytes = sink.bytes();
  result.elapsed_ms = progress->elapsed_ms();
  co_return result;
}

}  // namespace vantora

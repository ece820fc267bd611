#include "executor/export_rows.h"

#include <optional>
#include <utility>

#include "executor/export_file.h"

namespace vantora {
namespace {

// Row text is gathered up to this size, then written in one call.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

// Turns the rows of one statement into file bytes, in chunks. A write that fails stops the
// export: the failure is kept and the statement is let go through the token.
class RowSink {
 public:
  RowSink(ExportFile& file, ExportFormat format, CancellationToken& token, ExportProgress& progress)
      : file_(file), writer_(format), token_(token), progress_(progress) {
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

ExportResult failed(std::string error) {
  ExportResult result;
  result.status = ExportResult::Status::Failed;
  result.error = std::move(error);
  return result;
}

}  // namespace

asio::awaitable<ExportResult> export_rows(Session& session,
                                          ExportStatement statement, ExportFormat format, std::string path,
                                          std::shared_ptr<CancellationToken> token,
                                          std::shared_ptr<ExportProgress> progress) {
  // 1. The temporary file beside the chosen one.
  auto created = ExportFile::create(path);
  if (!created) co_return failed(created.error());
  ExportFile file = std::move(created).value();

  // 2. The statement in single-row text mode, each row written as it arrives (first of it
  // and the token).
  RowSink sink(file, format, *token, *progress);
  StatementOptions options{ResultFormat::Text, [&sink](const PGresult& row) { sink.take(row); }};
  auto run = co_await session.run_cancellable(std::move(statement.sql), 0, token,
                                              std::move(options), std::move(statement.params));

  // 3. Only a statement that ended with every row written is kept; otherwise the temporary
  // file goes with `file`.
  ExportResult result;
  if (sink.failure()) {
    result = failed(*sink.failure());
  } else if (run.outcome == QueryRun::Outcome::Failed) {
    result = failed(run.error);
  } else if (run.outcome == QueryRun::Outcome::Cancelled) {
    result.status = ExportResult::Status::Cancelled;
    result.error = "Export cancelled by user";
  } else {
    sink.finish(run.shape.get());
    auto committed = sink.failure() ? Outcome<bool>::failure(*sink.failure()) : file.commit();
    if (committed) {
      result.status = ExportResult::Status::Completed;
    } else {
      result = failed(committed.error());
    }
  }
  result.rows = sink.rows();
  result.bytes = sink.bytes();
  result.elapsed_ms = progress->elapsed_ms();
  co_return result;
}

}  // namespace vantora

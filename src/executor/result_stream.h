// Result sets larger than the page asks for (its row limit or the reply budget): every row is
// spilled to a file (executor/result_spill.h) as it arrives, under a handle the page reads
// windows of rows by. The last statement of a run goes on streaming after the run has answered
// with its first rows; the run's session stays held until the statement ends, is cancelled
// (its token) or the handle is closed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <libpq-fe.h>

#include "executor/result_spill.h"
#include "runtime/cancellation_token.h"
#include "types/records.h"
#include "values/result_rows.h"

namespace vantora {

// The query tab whose run made a stream: its server and session id.
struct StreamOwner {
  std::string server_id;
  std::string session_id;
  bool operator==(const StreamOwner&) const = default;
};

// Where a stream stands, as db_result_status reports it.
struct ResultStreamState {
  std::string status = "running";  // "running", "completed", "cancelled" or "error"
  std::int64_t rows_received = 0;  // readable rows
  std::vector<ColumnMeta> columns;
  std::optional<std::string> command_tag;
  std::uint64_t execution_time_ms = 0;  // set once it ended
  std::optional<std::string> error;
  std::optional<ServerErrorFields> error_fields;
  std::optional<std::string> transaction_status;  // the run's session after the run
};

class ResultStream {
 public:
  // `types` are the columns' type OIDs; windows cut values to `value_limit`.
  ResultStream(std::string handle, StreamOwner owner, std::unique_ptr<ResultSpill> spill,
               std::shared_ptr<CancellationToken> token, std::vector<ColumnMeta> columns, std::vector<Oid> types,
               CellLimit value_limit);

  const std::string& handle() const { return handle_; }
  const StreamOwner& owner() const { return owner_; }
  ResultSpill& spill() { return *spill_; }
  const ResultSpill& spill() const { return *spill_; }
  const std::vector<Oid>& column_types() const { return types_; }
  CellLimit value_limit() const { return value_limit_; }

  ResultStreamState state() const;
  bool running() const;
  // The statement's end. A write failure of the spill turns a completed statement into an error.
  void finish(ResultStreamState ended);
  void set_transaction_status(std::string status);
  // Stops the statement if it still runs (the server is sent a cancel too).
  void stop() { token_->cancel(); }

 private:
  const std::string handle_;
  const StreamOwner owner_;
  const std::unique_ptr<ResultSpill> spill_;
  const std::shared_ptr<CancellationToken> token_;
  const std::vector<Oid> types_;
  const CellLimit value_limit_;
  mutable std::mutex mutex_;
  ResultStreamState state_;
};

// The open streams by handle; the lock is held only to look up or change an entry.
class ResultStreams {
 public:
  // The folder the files go to; files that crashed runs left there are removed.
  explicit ResultStreams(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }
  void add(std::shared_ptr<ResultStream> stream);
  std::shared_ptr<ResultStream> find(const std::string& handle) const;
  // Removes the stream and stops it; the file goes once its writer lets go. False when unknown.
  bool close(const std::string& handle);
  // Closes every stream of `owner`; returns how many.
  std::size_t close_owned(const StreamOwner& owner);
  // Closes every stream of the server's tabs.
  std::size_t close_server(const std::string& server_id);

 private:
  std::size_t close_where(const std::function<bool(const ResultStream&)>& closes);

  const std::filesystem::path folder_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<ResultStream>> streams_;
};

// What a run needs to spill its large result sets.
struct SpillRequest {
  ResultStreams* streams = nullptr;  // none: results are cut at the page as before
  StreamOwner owner;
  // Called once on the connection's strand, when the run's last statement passes the page: the
  // run's answer so far, its `result` the first rows with the stream's handle. The statement
  // goes on streaming; the run's own answer comes at its end as usual.
  std::function<void(ExecuteQueryResponse)> early_reply;
};

// Takes each row of one statement beside the page's RowCollector (on the connection's strand):
// rows are buffered in memory while they are few, and spilled to a stream's file from the first
// one on once they pass the buffer or the page.
class RowSpiller {
 public:
  RowSpiller(SpillRequest& request, std::shared_ptr<CancellationToken> token, ReplyBudget budget);

  // `page` has taken the row already. Returns true the first time the page is passed.
  bool take(const PGresult& row, const RowCollector& page);
  // The stream, when the rows passed the page (nullptr otherwise, or when no file could be made).
  const std::shared_ptr<ResultStream>& stream() const { return stream_; }
  // The statement ended: a result that fit the page drops its file; a stream is finished.
  void end(ResultStreamState ended);
  const std::string& failure() const { return failure_; }

 private:
  void open_stream(const PGresult& shape);

  SpillRequest& request_;
  std::shared_ptr<CancellationToken> token_;
  CellLimit limit_;
  bool started_ = false;
  std::unique_ptr<ResultSpill> pending_spill_;  // before the page is passed
  std::shared_ptr<ResultStream> stream_;
  std::string record_scratch_;
  std::string failure_;
  bool passed_ = false;
};

// Column descriptors for a result whose statement still runs: built-in type names only (the
// session is busy; other types show their OID until the stream ends).
std::vector<ColumnMeta> streaming_column_meta(const PGresult& shape);

// The type OIDs of a result's columns.
std::vector<Oid> column_types_of(const PGresult& shape);

// The stream's info as the page reads it from a QueryResult.
ResultStreamInfo stream_info(const ResultStream& stream);

}  // namespace vantora

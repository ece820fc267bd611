/*
 * Turns a result that outgrows its page into a stream that can be looked up by handle while rows
 * still arrive. RowSpiller writes rows to a pending file from the first one on; when the page
 * leaves a row out, the file moves into a ResultStream registered in ResultStreams, and later rows
 * go there. At the end the spill is flushed before the final state is set. Streams are shared, so
 * closing one only unregisters and cancels it, and its file lasts until the last holder lets go.
 */
#include "executor/result_stream.h"

#include <utility>

#include "connection/builtin_types.h"
#include "runtime/uuid.h"

namespace vantora {

ResultStream::ResultStream(std::string handle, StreamOwner owner, std::unique_ptr<ResultSpill> spill,
                           std::shared_ptr<CancellationToken> token, std::vector<ColumnMeta> columns,
                           std::vector<Oid> types, CellLimit value_limit)
    : handle_(std::move(handle)),
      owner_(std::move(owner)),
      spill_(std::move(spill)),
      token_(std::move(token)),
      types_(std::move(types)),
      value_limit_(value_limit) {
  state_.columns = std::move(columns);
}

ResultStreamState ResultStream::state() const {
  ResultStreamState copy;
  {
    const std::lock_guard lock(mutex_);
    copy = state_;
  }
  // Counted after the status is copied: a copy that says the stream ended then carries the final
  // count, because the last flush comes before finish(). The count stored in state_ is not used.
  copy.rows_received = spill_->rows();
  return copy;
}

bool ResultStream::running() const {
  const std::lock_guard lock(mutex_);
  return state_.status == "running";
}

void ResultStream::finish(ResultStreamState ended) {
  const std::lock_guard lock(mutex_);
  // An end that brings no columns keeps the ones known since the stream opened. Everything else in
  // state_ is replaced, including a transaction status set earlier.
  if (ended.columns.empty()) ended.columns = std::move(state_.columns);
  if (ended.status == "completed" && !spill_->write_error().empty()) {
    ended.status = "error";
    ended.error = spill_->write_error();
  }
  state_ = std::move(ended);
}

void ResultStream::set_transaction_status(std::string status) {
  const std::lock_guard lock(mutex_);
  state_.transaction_status = std::move(status);
}

ResultStreams::ResultStreams(std::filesystem::path folder) : folder_(std::move(folder)) {
  remove_stale_spills(folder_);
}

void ResultStreams::add(std::shared_ptr<ResultStream> stream) {
  const std::lock_guard lock(mutex_);
  // Copied first, because `stream` is moved from in the same call that needs the handle.
  auto handle = stream->handle();
  streams_.emplace(std::move(handle), std::move(stream));
}

std::shared_ptr<ResultStream> ResultStreams::find(const std::string& handle) const {
  const std::lock_guard lock(mutex_);
  auto found = streams_.find(handle);
  return found == streams_.end() ? nullptr : found->second;
}

bool ResultStreams::close(const std::string& handle) {
  std::shared_ptr<ResultStream> closed;
  {
    const std::lock_guard lock(mutex_);
    auto found = streams_.find(handle);
    if (found == streams_.end()) return false;
    closed = std::move(found->second);
    streams_.erase(found);
  }
  // Stopped after the lock is released, so neither the cancellation nor a file removal by the last
  // reference holds up other lookups.
  closed->stop();
  return true;
}

std::size_t ResultStreams::close_where(const std::function<bool(const ResultStream&)>& closes) {
  std::vector<std::shared_ptr<ResultStream>> closed;
  {
    const std::lock_guard lock(mutex_);
    for (auto it = streams_.begin(); it != streams_.end();) {
      // `closes` runs under mutex_, so it must not call back into this registry, which would
      // deadlock.
      if (closes(*it->second)) {
        closed.push_back(std::move(it->second));
        it = streams_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (const auto& stream : closed) stream->stop();
  return closed.size();
}

std::size_t ResultStreams::close_owned(const StreamOwner& owner) {
  return close_where([&owner](const ResultStream& stream) { return stream.owner() == owner; });
}

std::size_t ResultStreams::close_server(const std::string& server_id) {
  return close_where([&server_id](const ResultStream& stream) { return stream.owner().server_id == server_id; });
}

std::vector<ColumnMeta> streaming_column_meta(const PGresult& shape) {
  std::vector<ColumnMeta> columns;
  const int count = PQnfields(&shape);
  for (int column = 0; column < count; ++column) {
    const Oid type = PQftype(&shape, column);
    const char* name = builtin_type_name(type);
    // A type without a built-in name shows its number, so OID 90210 becomes "90210".
    columns.push_back({PQfname(&shape, column), name ? std::string(name) : std::to_string(type), true});
  }
  return columns;
}

std::vector<Oid> column_types_of(const PGresult& shape) {
  std::vector<Oid> types;
  for (int column = 0; column < PQnfields(&shape); ++column) types.push_back(PQftype(&shape, column));
  return types;
}

ResultStreamInfo stream_info(const ResultStream& stream) {
  const auto state = stream.state();
  // Both values come from one snapshot, so the row count belongs to the reported status.
  return {stream.handle(), state.rows_received, state.status != "running"};
}

RowSpiller::RowSpiller(SpillRequest& request, std::shared_ptr<CancellationToken> token, ReplyBudget budget)
    : request_(request), token_(std::move(token)), limit_{budget.max_value_bytes} {}

bool RowSpiller::take(const PGresult& row, const RowCollector& page) {
  if (!request_.streams || !failure_.empty()) return false;
  const int count = PQntuples(&row);
  if (!started_) {
    started_ = true;
    // Created on the first call, before it is known whether the page will be passed, since a
    // stream must also hold the rows the page already took. A failure here fills failure_, and
    // later calls then do nothing.
    pending_spill_ = ResultSpill::create(request_.streams->folder(), failure_);
    if (!pending_spill_) return false;
  }
  auto& spill = stream_ ? stream_->spill() : *pending_spill_;
  for (int index = 0; index < count; ++index) {
    record_scratch_.clear();
    encode_spilled_row(record_scratch_, row, index);
    // The result can be ignored here: the spill remembers a failed write, and finish() turns a
    // completed statement into an error.
    spill.append(record_scratch_);
  }
  // The page is passed once it has seen more rows than it wrote, for example 501 seen and 500
  // written. passed_ keeps this from being reported twice.
  if (passed_ || page.rows_written() == page.rows_seen()) return false;
  passed_ = true;
  open_stream(row);
  return stream_ != nullptr;
}

void RowSpiller::open_stream(const PGresult& shape) {
  stream_ = std::make_shared<ResultStream>(new_uuid_v4(), request_.owner, std::move(pending_spill_), token_,
                                           streaming_column_meta(shape), column_types_of(shape), limit_);
  request_.streams->add(stream_);
}

void RowSpiller::end(ResultStreamState ended) {
  pending_spill_.reset();  // the rows fit the page: no file is kept
  if (!stream_) return;
  // Must come before finish(), which checks for write errors and lets readers see the end;
  // otherwise the last buffered rows could be missing from a stream already reported as ended.
  stream_->spill().flush();
  stream_->finish(std::move(ended));
}

}  // namespace vantora

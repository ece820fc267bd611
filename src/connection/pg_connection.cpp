#include "connection/pg_connection.h"

#include <openssl/ssl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include "connection/connection_error.h"
#include "connection/host_resolution.h"
#include "connection/pg_error_text.h"
#include "connection/session_settings.h"
#include "runtime/run_blocking.h"
#include "runtime/secret_text.h"
#include "runtime/terminal_text.h"

namespace vantora {
namespace {

using WaitType = asio::posix::descriptor_base::wait_type;
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);
constexpr const char* kCopyInRefusal = "COPY from the client is not supported";

StatementOutcome failed(std::string text) {
  StatementOutcome outcome;
  outcome.kind = StatementOutcome::Kind::Failed;
  outcome.error = std::move(text);
  return outcome;
}

StatementOutcome abandoned() {
  StatementOutcome outcome;
  outcome.kind = StatementOutcome::Kind::Abandoned;
  return outcome;
}

bool contains_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

// Keeps the driver task paused for as long as a statement owns the connection.
struct PgConnection::DriverPause {
  explicit DriverPause(PgConnection& paused) : connection(paused) { connection.pause_driver(); }
  ~DriverPause() { connection.resume_driver(); }
  DriverPause(const DriverPause&) = delete;
  DriverPause& operator=(const DriverPause&) = delete;
  PgConnection& connection;
};

PgConnection::PgConnection(asio::any_io_executor executor, BlockingExecutors blocking)
    : strand_(asio::make_strand(std::move(executor))), blocking_(std::move(blocking)) {}

PgConnection::~PgConnection() {
  if (socket_) socket_->close();  // our copy only; libpq closes its own socket
  if (pg_) PQfinish(pg_);
}

void PgConnection::move_to(LinkState next) {
  assert(may_move(state_, next));
  if (may_move(state_, next)) state_ = next;
}

// ---------------------------------------------------------------- connect

asio::awaitable<std::shared_ptr<PgConnection>> PgConnection::open(asio::any_io_executor executor,
                                                                   BlockingExecutors blocking,
                                                                   ConnectRequest request,
                                                                   std::vector<std::string> addresses) {
  auto connection = std::make_shared<PgConnection>(std::move(executor), std::move(blocking));
  auto connect = connection->connect_on_strand(std::move(request), std::move(addresses));
  co_await asio::co_spawn(connection->strand_, std::move(connect), asio::use_awaitable);
  co_return connection;
}

asio::awaitable<void> PgConnection::connect_on_strand(ConnectRequest request, std::vector<std::string> addresses) {
  const auto deadline = std::chrono::steady_clock::now() + kConnectDeadline;
  if (addresses.empty() && needs_resolution(request.host)) {
    auto resolved = co_await resolve_host(request.host, deadline);
    if (!resolved) throw ConnectionError::connection_failed(resolved.error());
    addresses = std::move(resolved).value();
  }
  const SessionSettings settings(request, addresses);
  // A list of hosts is still looked up inside these calls, and reading the password file or
  // a TLS key may wait on the disk: they run on the blocking pool.
  auto start = [&settings] { return PQconnectStartParams(settings.keywords(), settings.values(), 0); };
  pg_ = co_await run_blocking(blocking_.connect, start);
  if (!pg_) throw ConnectionError::connection_failed("out of memory");
  PQsetNoticeReceiver(pg_, &PgConnection::on_notice, this);

  auto status = PQstatus(pg_) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  while (status != PGRES_POLLING_OK) {
    if (status == PGRES_POLLING_FAILED) throw ConnectionError::connection_failed(connection_error_text(pg_));
    // libpq may open a new socket between polls (next address, TLS fallback), possibly with
    // the same number: wrap it anew every time.
    rewrap_socket();
    if (!socket_) throw ConnectionError::connection_failed(connection_error_text(pg_));
    const auto wait = status == PGRES_POLLING_READING ? WaitType::wait_read : WaitType::wait_write;
    co_await wait_while_connecting(wait, deadline);
    auto poll = [pg = pg_] { return PQconnectPoll(pg); };
    status = co_await run_blocking(blocking_.connect, poll);
  }
  rewrap_socket();
  if (!socket_ || PQsetnonblocking(pg_, 1) != 0) {
    throw ConnectionError::connection_failed(connection_error_text(pg_));
  }
  cancel_key_ = std::shared_ptr<PGcancel>(PQgetCancel(pg_), [](PGcancel* key) {
    if (key) PQfreeCancel(key);
  });
  move_to(LinkState::Idle);
  resume_driver();
}

// Waits for the socket, or fails the attempt once `deadline` has passed.
asio::awaitable<void> PgConnection::wait_while_connecting(WaitType wait,
                                                          std::chrono::steady_clock::time_point deadline) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(strand_, deadline);
  auto ready = socket_->async_wait(wait, kNoThrow);  // a failure shows in the next poll
  auto expired = timer.async_wait(kNoThrow);
  auto first = co_await (std::move(ready) || std::move(expired));
  if (first.index() == 1) {
    throw ConnectionError::connection_failed("no answer from the server within " +
                                             std::to_string(kConnectDeadline.count()) + " seconds");
  }
}

void PgConnection::rewrap_socket() {
  if (socket_) {
    socket_->close();
    socket_.reset();
  }
  const int fd = PQsocket(pg_);
  if (fd < 0) return;
  // Close-on-exec like libpq's own socket, so no child process inherits the session.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy >= 0) socket_.emplace(strand_, copy);
}

void PgConnection::on_notice(void* self, const PGresult* notice) {
  // libpq would print notices on stderr. The FATAL sent before the server ends a session is the
  // best description of why the session ended; the others belong to the running statement.
  auto& connection = *static_cast<PgConnection*>(self);
  if (is_fatal_server_error(notice)) {
    connection.remember_failure(result_error_text(notice));
    return;
  }
  if (!connection.collecting_notices_) return;
  if (connection.notices_.size() >= kNoticesKept) {
    ++connection.notices_omitted_;
    return;
  }
  connection.notices_.push_back(server_notice(notice));
}

void PgConnection::collect_notices() {
  notices_.clear();
  notices_omitted_ = 0;
  collecting_notices_ = true;
}

void PgConnection::take_notices(StatementOutcome& outcome) {
  collecting_notices_ = false;
  outcome.notices = std::move(notices_);
  outcome.notices_omitted = notices_omitted_;
  notices_.clear();
  notices_omitted_ = 0;
}

void PgConnection::remember_failure(const std::string& text) {
  if (first_failure_.empty()) first_failure_ = text;
}

bool PgConnection::tls_pending() const {
  // OpenSSL may hold decrypted bytes that libpq has not read while the socket is not readable.
  if (!PQsslInUse(pg_)) return false;
  auto* ssl = static_cast<SSL*>(PQsslStruct(pg_, "OpenSSL"));
  return ssl && SSL_pending(ssl) > 0;
}

// ---------------------------------------------------------------- the reader

// Sends what is left of the current statement, then reads every result that has arrived and
// hands it to `sink`. COPY TO STDOUT data is dropped; COPY FROM STDIN is refused. Never waits.
PgConnection::Step PgConnection::pump(const ResultSink& sink) {
  for (;;) {
    const int unsent = PQflush(pg_);
    if (unsent < 0) return Step::Lost;
    const bool input_ok = PQconsumeInput(pg_) != 0;  // read while waiting to write, as libpq asks
    if (unsent > 0) return input_ok ? Step::NeedWrite : Step::Lost;
    if (state_ == LinkState::Sending) move_to(LinkState::Reading);
    const Step step = read_results(sink, input_ok);
    while (PGnotify* notification = PQnotifies(pg_)) PQfreemem(notification);
    if (step == Step::NeedRead && tls_pending()) continue;
    return step;
  }
}

PgConnection::Step PgConnection::read_results(const ResultSink& sink, bool input_ok) {
  for (;;) {
    if (copy_ == Copy::Out) {
      char* data = nullptr;
      int length;
      while ((length = PQgetCopyData(pg_, &data, 1)) > 0) PQfreemem(data);
      if (length == 0) return input_ok ? Step::NeedRead : Step::Lost;
      copy_ = Copy::None;  // the copy ended (or failed): its final result follows
    }
    if (copy_ == Copy::InRefusing) {
      const int queued = PQputCopyEnd(pg_, kCopyInRefusal);
      if (queued < 0) return Step::Lost;
      if (queued == 0) return Step::NeedWrite;
      copy_ = Copy::None;
      if (PQflush(pg_) != 0) return Step::NeedWrite;  // a failure shows in the next pump
    }
    if (PQisBusy(pg_)) return input_ok ? Step::NeedRead : Step::Lost;
    PgResult result{PQgetResult(pg_)};
    if (!result) return Step::Done;  // the exchange is over (or there was none)
    switch (PQresultStatus(result.get())) {
      case PGRES_COPY_OUT: copy_ = Copy::Out; break;
      case PGRES_COPY_IN: copy_ = Copy::InRefusing; break;
      case PGRES_COPY_BOTH: return Step::Lost;  // replication only; never asked for
      default: sink(std::move(result)); break;
    }
  }
}

// Pumps until the exchange is over, waiting on the socket in between.
asio::awaitable<PgConnection::Step> PgConnection::exchange(const ResultSink& sink) {
  for (;;) {
    const Step step = pump(sink);
    if (step == Step::Done || step == Step::Lost) co_return step;
    const auto wait = step == Step::NeedWrite ? WaitType::wait_write : WaitType::wait_read;
    auto [ec] = co_await socket_->async_wait(wait, kNoThrow);  // other errors show in the next pump
    if (ec == asio::error::operation_aborted) co_return Step::Interrupted;
  }
}

PgConnection::ResultSink PgConnection::discard() {
  return [this](PgResult result) {
    if (is_fatal_server_error(result.get())) remember_failure(result_error_text(result.get()));
  };
}

void PgConnection::take_result(PgResult result, const Statement& statement, StatementOutcome& outcome) {
  switch (PQresultStatus(result.get())) {
    case PGRES_SINGLE_TUPLE:
      if (outcome.kind != StatementOutcome::Kind::Failed && statement.options.on_row) {
        statement.options.on_row(*result);
      } else if (outcome.kind != StatementOutcome::Kind::Failed &&
                 (statement.keep < 0 || outcome.row_count < statement.keep)) {
        outcome.rows.push_back(std::move(result));
      }
      ++outcome.row_count;
      return;
    case PGRES_TUPLES_OK:
      if (!statement.single_row) outcome.row_count = PQntuples(result.get());
      outcome.result = std::move(result);
      return;
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY:  // an empty text: no rows, no error
      outcome.result = std::move(result);
      return;
    default: {  // an error (the server's or libpq's own); rows that came before it are dropped
      std::string text = result_error_text(result.get());
      if (is_fatal_server_error(result.get())) remember_failure(text);
      if (outcome.kind != StatementOutcome::Kind::Failed) {
        outcome = failed(std::move(text));
        outcome.error_fields = server_error_fields(result.get());
      }
      outcome.rows.clear();
      return;
    }
  }
}

// ---------------------------------------------------------------- statements

asio::awaitable<StatementOutcome> PgConnection::statement(std::string sql,
                                                          std::vector<std::optional<std::string>> params,
                                                          StatementOptions options) {
  auto self = shared_from_this();
  const bool single_row = options.on_row != nullptr;
  Statement statement{std::move(sql), std::move(params), single_row, -1, std::move(options)};
  auto op = statement_on_strand(std::move(statement));
  co_return co_await asio::co_spawn(strand_, std::move(op), asio::use_awaitable);
}

asio::awaitable<StatementOutcome> PgConnection::cancellable_statement(std::string sql, std::int64_t keep,
                                                                      std::shared_ptr<CancellationToken> token,
                                                                      StatementOptions options,
                                                                      std::vector<std::optional<std::string>> params) {
  auto self = shared_from_this();
  Statement statement{std::move(sql), std::move(params), true, keep, std::move(options)};
  auto op = cancellable_on_strand(std::move(statement), std::move(token));
  co_return co_await asio::co_spawn(strand_, std::move(op), asio::use_awaitable);
}

asio::awaitable<StatementOutcome> PgConnection::statement_on_strand(Statement statement) {
  DriverPause pause(*this);
  auto outcome = co_await run(std::move(statement));
  if (outcome.kind == StatementOutcome::Kind::Abandoned) let_go();  // closed under the statement
  co_return outcome;
}

asio::awaitable<StatementOutcome> PgConnection::cancellable_on_strand(Statement statement,
                                                                      std::shared_ptr<CancellationToken> token) {
  using namespace asio::experimental::awaitable_operators;
  if (token->cancelled()) co_return abandoned();  // never sent
  DriverPause pause(*this);
  // The statement returns its failures as values: `||` would swallow an exception and wait for
  // the other branch.
  auto cancelled = token->wait();
  auto finished = run(std::move(statement));
  auto first = co_await (std::move(cancelled) || std::move(finished));
  // Checked again after the race, so a cancellation wins a tie.
  if (first.index() == 1 && !token->cancelled()) co_return std::move(std::get<1>(first));
  let_go();
  co_return abandoned();
}

// The statement in flight is given up by its owner.
void PgConnection::let_go() {
  switch (state_) {
    case LinkState::Sending:
      // Part of the statement is still unsent and the server waits for the rest: a cancel
      // request cannot reach it, and the rest cannot be dropped. Ending the session rolls the
      // statement back and frees whoever comes next.
      remember_failure("the connection was closed because a cancelled statement was only partly sent");
      mark_broken(/*report=*/false);
      break;
    case LinkState::Reading:
      // The driver reads and drops what is still to come; the cancel request stops the
      // server's work, and the next statement waits (a bounded time) until it is done.
      move_to(LinkState::Abandoned);
      send_cancel_request();
      break;
    default:
      break;  // finished in a tie, never sent, or the session already ended
  }
}

void PgConnection::send_cancel_request() {
  auto done = std::make_shared<CancellationToken>(strand_);
  cancel_request_done_ = done;
  asio::post(blocking_.cancel, [key = cancel_key_, done] {
    char error[256];
    if (key) PQcancel(key.get(), error, sizeof error);  // best effort: the statement is let go anyway
    done->cancel();
  });
}

asio::awaitable<void> PgConnection::wait_for_cancel_request() {
  using namespace asio::experimental::awaitable_operators;
  if (!cancel_request_done_) co_return;
  auto done = cancel_request_done_;
  // A cancel request to a host that does not answer is given up on after the deadline; it goes
  // on on its own thread.
  asio::steady_timer timer(strand_, kCancelRequestDeadline);
  auto request_done = done->wait();
  auto expired = timer.async_wait(kNoThrow);
  co_await (std::move(request_done) || std::move(expired));
  if (cancel_request_done_ == done) cancel_request_done_.reset();
}

// Reads what an abandoned statement still sends, and notices an end of the session that has
// already arrived, before anything new is sent. False when the session has ended.
asio::awaitable<bool> PgConnection::settle_before_sending() {
  const Step step = co_await exchange(discard());
  if (step == Step::Interrupted) co_return true;  // the caller finds out through its own wait
  if (step == Step::Lost || PQstatus(pg_) == CONNECTION_BAD) {
    mark_broken(/*report=*/true);
    co_return false;
  }
  if (state_ == LinkState::Abandoned) move_to(LinkState::Idle);
  co_return true;
}

asio::awaitable<StatementOutcome> PgConnection::run(Statement statement) {
  // libpq takes C strings: a NUL would silently cut the statement short.
  if (contains_nul(statement.sql)) co_return failed("SQL text contains a null byte");
  if (std::any_of(statement.params.begin(), statement.params.end(),
                  [](const auto& param) { return param && contains_nul(*param); })) {
    co_return failed("a parameter value contains a null byte");
  }
  if (state_ == LinkState::Broken || state_ == LinkState::Closed) {
    co_return broken_outcome(StatementOutcome::Kind::Broken);
  }
  co_await wait_for_cancel_request();
  if (!co_await settle_before_sending()) co_return broken_outcome(StatementOutcome::Kind::Broken);
  if (state_ != LinkState::Idle) co_return abandoned();  // closed while settling

  std::vector<const char*> values;
  values.reserve(statement.params.size());
  for (const auto& param : statement.params) values.push_back(param ? param->c_str() : nullptr);
  if (!PQsendQueryParams(pg_, statement.sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                         nullptr, nullptr, static_cast<int>(statement.options.format))) {
    if (PQstatus(pg_) != CONNECTION_BAD) co_return failed(connection_error_text(pg_));
    remember_failure(connection_error_text(pg_));
    mark_broken(/*report=*/true);
    co_return broken_outcome(StatementOutcome::Kind::Broken);
  }
  move_to(LinkState::Sending);
  if (statement.single_row) PQsetSingleRowMode(pg_);  // cannot fail right after sending

  StatementOutcome outcome;
  collect_notices();
  const ResultSink keep = [&](PgResult result) { take_result(std::move(result), statement, outcome); };
  const Step step = co_await exchange(keep);
  take_notices(outcome);
  if (step == Step::Interrupted) {  // the owner lets it go, with what the statement said so far
    auto given_up = abandoned();
    given_up.notices = std::move(outcome.notices);
    given_up.notices_omitted = outcome.notices_omitted;
    co_return given_up;
  }
  if (step == Step::Lost || PQstatus(pg_) == CONNECTION_BAD) {
    // The session ended under the statement; the server's or libpq's own words say why.
    if (outcome.kind == StatementOutcome::Kind::Failed) remember_failure(outcome.error);
    mark_broken(/*report=*/true);
    auto lost = broken_outcome(StatementOutcome::Kind::Lost);
    lost.notices = std::move(outcome.notices);
    lost.notices_omitted = outcome.notices_omitted;
    co_return lost;
  }
  move_to(LinkState::Idle);
  co_return outcome;
}

StatementOutcome PgConnection::broken_outcome(StatementOutcome::Kind kind) const {
  StatementOutcome outcome;
  outcome.kind = kind;
  outcome.error = first_failure_.empty() ? std::string("the connection is closed") : first_failure_;
  return outcome;
}

// ---------------------------------------------------------------- type names

asio::awaitable<TypeNames> PgConnection::type_names(std::vector<Oid> types) {
  auto self = shared_from_this();
  auto op = type_names_on_strand(std::move(types));
  co_return co_await asio::co_spawn(strand_, std::move(op), asio::use_awaitable);
}

asio::awaitable<TypeNames> PgConnection::type_names_on_strand(std::vector<Oid> types) {
  std::string unknown = type_names_.unknown_as_array(types);
  if (!unknown.empty()) {
    DriverPause pause(*this);
    std::vector<std::optional<std::string>> params;
    params.emplace_back(std::move(unknown));
    Statement lookup{TypeNameCache::kLookupSql, std::move(params)};
    auto found = co_await run(std::move(lookup));
    if (found.kind == StatementOutcome::Kind::Ok && found.result) type_names_.remember(*found.result);
  }
  co_return type_names_.names(types);
}

// ---------------------------------------------------------------- transaction state

asio::awaitable<std::optional<TransactionState>> PgConnection::transaction_state() {
  auto self = shared_from_this();
  auto op = transaction_state_on_strand();
  co_return co_await asio::co_spawn(strand_, std::move(op), asio::use_awaitable);
}

asio::awaitable<std::optional<TransactionState>> PgConnection::transaction_state_on_strand() {
  if (!pg_ || state_ == LinkState::Broken || state_ == LinkState::Closed) co_return std::nullopt;
  if (state_ == LinkState::Sending || state_ == LinkState::Reading) co_return TransactionState::Active;
  co_return transaction_state_of(PQtransactionStatus(pg_));
}

asio::awaitable<std::optional<int>> PgConnection::backend_pid() {
  auto self = shared_from_this();
  auto op = backend_pid_on_strand();
  co_return co_await asio::co_spawn(strand_, std::move(op), asio::use_awaitable);
}

asio::awaitable<std::optional<int>> PgConnection::backend_pid_on_strand() {
  if (!pg_ || state_ == LinkState::Broken || state_ == LinkState::Closed) co_return std::nullopt;
  co_return PQbackendPID(pg_);
}

asio::awaitable<std::optional<std::string>> PgConnection::parameter_status(std::string name) {
  auto self = shared_from_this();
  auto op = parameter_status_on_strand(std::move(name));
  co_return co_await asio::co_spawn(strand_, std::move(op), asio::use_awaitable);
}

asio::awaitable<std::optional<std::string>> PgConnection::parameter_status_on_strand(std::string name) {
  if (!pg_ || state_ == LinkState::Broken || state_ == LinkState::Closed) co_return std::nullopt;
  const char* value = PQparameterStatus(pg_, name.c_str());
  if (!value) co_return std::nullopt;
  co_return std::string(value);
}

// ---------------------------------------------------------------- driver task

void PgConnection::pause_driver() {
  ++driver_generation_;
  asio::error_code ignored;
  if (socket_) socket_->cancel(ignored);  // ends the driver's one pending wait
}

void PgConnection::resume_driver() {
  if (!driver_reads(state_) || !socket_) return;
  asio::co_spawn(strand_, drive(shared_from_this(), ++driver_generation_), asio::detached);
}

void PgConnection::close() {
  asio::post(strand_, [self = shared_from_this()] {
    // A statement the server is still running would go on after the socket closes (the server
    // notices a gone client only when it next writes): ask it to stop.
    if (self->state_ == LinkState::Reading) self->send_cancel_request();
    if (self->state_ != LinkState::Closed) self->move_to(LinkState::Closed);
    ++self->driver_generation_;
    asio::error_code ignored;
    if (self->socket_) self->socket_->cancel(ignored);
  });
}

asio::awaitable<void> PgConnection::drive(std::shared_ptr<PgConnection> self, std::uint64_t generation) {
  PgConnection& c = *self;
  for (;;) {
    if (generation != c.driver_generation_ || !driver_reads(c.state_)) co_return;
    const Step step = c.pump(c.discard());
    if (step == Step::Lost || PQstatus(c.pg_) == CONNECTION_BAD) {
      c.mark_broken(/*report=*/true);
      co_return;
    }
    if (step == Step::Done && c.state_ == LinkState::Abandoned) c.move_to(LinkState::Idle);
    const auto wait = step == Step::NeedWrite ? WaitType::wait_write : WaitType::wait_read;
    co_await c.socket_->async_wait(wait, kNoThrow);  // errors show in the next pump
  }
}

// The session has ended (or is ended here): nobody reads from it again. `report` writes the
// one "Connection error: " line of the session to stderr.
void PgConnection::mark_broken(bool report) {
  if (state_ == LinkState::Broken || state_ == LinkState::Closed) return;
  move_to(LinkState::Broken);
  copy_ = Copy::None;
  remember_failure(connection_error_text(pg_));
  if (report) {
    // Server text: escaped, so it cannot drive the terminal or forge a line of its own, and
    // with any password a connection string in it could carry masked.
    const std::string line = escape_control_characters(mask_connection_passwords(first_failure_));
    std::fprintf(stderr, "Connection error: %s\n", line.c_str());
    std::fflush(stderr);
  }
  ++driver_generation_;
  if (socket_) socket_->close();  // our copy; with libpq's closed too the TCP session really ends
  socket_.reset();
  if (PQstatus(pg_) != CONNECTION_BAD) {
    // libpq still holds an open socket (a partly sent statement, a reader that gave up): end it.
    PQfinish(pg_);
    pg_ = nullptr;
  }
}

}  // namespace vantora

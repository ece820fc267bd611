#include "connection/pg_connection.h"

#include <openssl/ssl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include "connection/builtin_types.h"
#include "connection/connection_error.h"
#include "connection/pg_error_text.h"
#include "connection/trusted_roots.h"
#include "runtime/run_blocking.h"
#include "runtime/terminal_text.h"

namespace vantora {
namespace {

using WaitType = asio::posix::descriptor_base::wait_type;
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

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

// ---------------------------------------------------------------- connect

asio::awaitable<std::shared_ptr<PgConnection>> PgConnection::open(asio::any_io_executor executor,
                                                                   BlockingExecutors blocking,
                                                                   ConnectRequest request) {
  auto connection = std::make_shared<PgConnection>(std::move(executor), std::move(blocking));
  auto connect = connection->connect_on_strand(std::move(request));
  co_await asio::co_spawn(connection->strand_, std::move(connect), asio::use_awaitable);
  co_return connection;
}

asio::awaitable<void> PgConnection::connect_on_strand(ConnectRequest request) {
  // Structured settings: no value can add or change another setting, and a database name is
  // never read as a connection string.
  const std::string port = std::to_string(request.port);
  // An empty sslrootcert is no setting at all: libpq keeps its own choice.
  const std::string roots = trusted_roots_file(request.ssl_mode);
  const char* keywords[] = {"host",   "port", "user", "password", "dbname", "sslmode", "sslrootcert", "client_encoding",
                            nullptr};
  const char* values[] = {request.host.c_str(),     port.c_str(),
                          request.username.c_str(), request.password.c_str(),
                          request.database.c_str(), ssl_mode_name(request.ssl_mode),
                          roots.c_str(),            "UTF8",
                          nullptr};
  // Host names are resolved inside these calls, so they run on the blocking pool.
  auto start = [&keywords, &values] { return PQconnectStartParams(keywords, values, 0); };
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
    co_await socket_->async_wait(wait, kNoThrow);  // a failure shows in the next poll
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
  resume_driver();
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
  // libpq would print notices on stderr. Only the FATAL sent before the server ends a session
  // matters: it is the best description of why the session ended.
  if (is_fatal_server_error(notice)) static_cast<PgConnection*>(self)->remember_failure(result_error_text(notice));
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

// ---------------------------------------------------------------- statements

asio::awaitable<StatementOutcome> PgConnection::statement(std::string sql,
                                                          std::vector<std::optional<std::string>> params) {
  auto self = shared_from_this();
  Statement statement{std::move(sql), std::move(params)};
  auto op = statement_on_strand(std::move(statement));
  co_return co_await asio::co_spawn(strand_, std::move(op), asio::use_awaitable);
}

asio::awaitable<StatementOutcome> PgConnection::cancellable_statement(std::string sql, std::int64_t keep,
                                                                      std::shared_ptr<CancellationToken> token) {
  auto self = shared_from_this();
  Statement statement{std::move(sql), {}, true, keep};
  auto op = cancellable_on_strand(std::move(statement), std::move(token));
  co_return co_await asio::co_spawn(strand_, std::move(op), asio::use_awaitable);
}

asio::awaitable<StatementOutcome> PgConnection::statement_on_strand(Statement statement) {
  DriverPause pause(*this);
  co_return co_await run(std::move(statement));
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
  // The driver drains what the abandoned statement still sends; the cancel request stops the
  // server's work, and the next statement waits until the request is done.
  if (in_flight_) send_cancel_request();
  co_return abandoned();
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

asio::awaitable<StatementOutcome> PgConnection::run(Statement statement) {
  StatementOutcome outcome;
  if (cancel_request_done_) {
    auto done = cancel_request_done_;
    if (!co_await done->wait()) co_return abandoned();
    if (cancel_request_done_ == done) cancel_request_done_.reset();
  }
  if (!co_await drain_abandoned(outcome)) co_return outcome;

  std::vector<const char*> values;
  values.reserve(statement.params.size());
  for (const auto& param : statement.params) values.push_back(param ? param->c_str() : nullptr);
  if (!PQsendQueryParams(pg_, statement.sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                         nullptr, nullptr, /*resultFormat=binary*/ 1)) {
    co_return failed(connection_error_text(pg_));
  }
  in_flight_ = true;
  if (statement.single_row) PQsetSingleRowMode(pg_);  // cannot fail right after sending
  if (!socket_) {
    in_flight_ = false;
    co_return failed(connection_error_text(pg_));
  }
  if (!co_await flush(outcome)) co_return outcome;
  co_await read_results(statement, outcome);
  if (outcome.kind == StatementOutcome::Kind::Failed && PQstatus(pg_) == CONNECTION_BAD) {
    remember_failure(outcome.error);
  }
  co_return outcome;
}

asio::awaitable<bool> PgConnection::drain_abandoned(StatementOutcome& outcome) {
  while (in_flight_) {
    if (!socket_ || !PQconsumeInput(pg_)) {
      in_flight_ = false;
      outcome = failed(connection_error_text(pg_));
      co_return false;
    }
    while (in_flight_ && !PQisBusy(pg_)) {
      PgResult result{PQgetResult(pg_)};
      if (!result) {
        in_flight_ = false;
      } else if (PQresultStatus(result.get()) == PGRES_COPY_IN) {
        PQputCopyEnd(pg_, "COPY from the client is not supported");
      } else if (PQresultStatus(result.get()) == PGRES_COPY_OUT) {
        char* data = nullptr;
        while (PQgetCopyData(pg_, &data, 1) > 0) PQfreemem(data);
        break;
      }
    }
    if (!in_flight_) break;
    if (tls_pending()) continue;
    auto [ec] = co_await socket_->async_wait(WaitType::wait_read, kNoThrow);
    if (ec == asio::error::operation_aborted) {
      outcome = abandoned();
      co_return false;
    }
  }
  co_return true;
}

asio::awaitable<bool> PgConnection::flush(StatementOutcome& outcome) {
  for (;;) {
    const int pending = PQflush(pg_);
    if (pending == 0) co_return true;
    if (pending < 0) {
      in_flight_ = false;
      outcome = failed(connection_error_text(pg_));
      co_return false;
    }
    PQconsumeInput(pg_);  // read while waiting to write, as libpq asks
    auto [ec] = co_await socket_->async_wait(WaitType::wait_write, kNoThrow);
    if (ec == asio::error::operation_aborted) {
      outcome = abandoned();
      co_return false;
    }
  }
}

asio::awaitable<void> PgConnection::read_results(Statement& statement, StatementOutcome& outcome) {
  for (;;) {
    bool copying_out = false;
    while (!PQisBusy(pg_)) {
      PgResult result{PQgetResult(pg_)};
      if (!result) {
        in_flight_ = false;
        co_return;
      }
      const auto status = PQresultStatus(result.get());
      if (status == PGRES_COPY_OUT) {
        // COPY TO STDOUT: the data is read and dropped until the copy ends.
        char* data = nullptr;
        int length;
        while ((length = PQgetCopyData(pg_, &data, 1)) > 0) PQfreemem(data);
        if (length == 0) {
          copying_out = true;
          break;
        }
        continue;
      }
      if (status == PGRES_COPY_IN) {
        PQputCopyEnd(pg_, "COPY from the client is not supported");
        if (!co_await flush(outcome)) co_return;
        continue;
      }
      take_result(std::move(result), statement, outcome);
    }
    if (!copying_out && tls_pending()) {
      PQconsumeInput(pg_);
      continue;
    }
    auto [ec] = co_await socket_->async_wait(WaitType::wait_read, kNoThrow);
    if (ec == asio::error::operation_aborted) {
      outcome = abandoned();
      co_return;
    }
    if (!PQconsumeInput(pg_) && PQisBusy(pg_)) {
      in_flight_ = false;
      outcome = failed(connection_error_text(pg_));
      co_return;
    }
  }
}

void PgConnection::take_result(PgResult result, Statement& statement, StatementOutcome& outcome) {
  switch (PQresultStatus(result.get())) {
    case PGRES_SINGLE_TUPLE:
      if (outcome.kind != StatementOutcome::Kind::Failed &&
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
      if (outcome.kind != StatementOutcome::Kind::Failed) outcome = failed(std::move(text));
      outcome.rows.clear();
      return;
    }
  }
}

// ---------------------------------------------------------------- type names

asio::awaitable<TypeNames> PgConnection::type_names(std::vector<Oid> types) {
  auto self = shared_from_this();
  auto op = type_names_on_strand(std::move(types));
  co_return co_await asio::co_spawn(strand_, std::move(op), asio::use_awaitable);
}

asio::awaitable<TypeNames> PgConnection::type_names_on_strand(std::vector<Oid> types) {
  std::string unknown;
  for (Oid type : types) {
    if (builtin_type_name(type) || type_cache_.contains(type)) continue;
    unknown += (unknown.empty() ? "{" : ",") + std::to_string(type);
  }
  if (!unknown.empty()) {
    DriverPause pause(*this);
    std::vector<std::optional<std::string>> params;
    params.emplace_back(unknown + "}");
    // Every name qualified: the session runs under the user's search_path.
    Statement lookup{"SELECT t.oid::pg_catalog.int8::pg_catalog.text, t.typname::pg_catalog.text"
                     " FROM pg_catalog.pg_type t"
                     " WHERE t.oid OPERATOR(pg_catalog.=) ANY ($1::pg_catalog.oid[])",
                     std::move(params)};
    auto found = co_await run(std::move(lookup));
    const PGresult* rows = found.result.get();
    if (found.kind == StatementOutcome::Kind::Ok && rows) {
      for (int row = 0; row < PQntuples(rows); ++row) {
        const Oid type = static_cast<Oid>(std::stoul(PQgetvalue(rows, row, 0)));
        type_cache_[type].assign(PQgetvalue(rows, row, 1), static_cast<std::size_t>(PQgetlength(rows, row, 1)));
      }
    }
  }
  TypeNames names;
  names.reserve(types.size());
  for (Oid type : types) {
    if (const char* builtin = builtin_type_name(type)) names.emplace_back(builtin);
    else if (auto it = type_cache_.find(type); it != type_cache_.end()) names.push_back(it->second);
    else names.push_back(std::to_string(type));
  }
  co_return names;
}

// ---------------------------------------------------------------- driver task

void PgConnection::pause_driver() {
  busy_ = true;
  ++driver_generation_;
  asio::error_code ignored;
  if (socket_) socket_->cancel(ignored);  // ends the driver's one pending wait
}

void PgConnection::resume_driver() {
  busy_ = false;
  if (broken_ || closing_ || !socket_) return;
  asio::co_spawn(strand_, drive(shared_from_this(), ++driver_generation_), asio::detached);
}

void PgConnection::close() {
  asio::post(strand_, [self = shared_from_this()] {
    self->closing_ = true;
    ++self->driver_generation_;
    asio::error_code ignored;
    if (self->socket_) self->socket_->cancel(ignored);
  });
}

asio::awaitable<void> PgConnection::drive(std::shared_ptr<PgConnection> self, std::uint64_t generation) {
  PgConnection& c = *self;
  for (;;) {
    if (generation != c.driver_generation_ || c.busy_ || c.closing_) co_return;
    if (PQstatus(c.pg_) == CONNECTION_BAD || !c.read_while_idle()) {
      c.report_broken();
      co_return;
    }
    co_await c.socket_->async_wait(WaitType::wait_read, kNoThrow);  // errors show in the next read
  }
}

bool PgConnection::read_while_idle() {
  do {
    if (!PQconsumeInput(pg_)) return false;
    while (in_flight_ && !PQisBusy(pg_)) {
      PgResult result{PQgetResult(pg_)};
      if (!result) in_flight_ = false;
      else if (is_fatal_server_error(result.get())) remember_failure(result_error_text(result.get()));
    }
    if (!in_flight_) PQisBusy(pg_);  // parses messages that arrive while idle (notices, FATAL)
    while (PGnotify* notification = PQnotifies(pg_)) PQfreemem(notification);
  } while (tls_pending());
  return PQstatus(pg_) != CONNECTION_BAD;
}

void PgConnection::report_broken() {
  broken_ = true;
  in_flight_ = false;
  remember_failure(connection_error_text(pg_));
  // Server text: escaped, so it cannot drive the terminal or forge a line of its own.
  std::fprintf(stderr, "Connection error: %s\n", escape_control_characters(first_failure_).c_str());
  std::fflush(stderr);
  if (socket_) socket_->close();  // let the TCP socket really close
  socket_.reset();
}

}  // namespace vantora

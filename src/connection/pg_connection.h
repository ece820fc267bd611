// One libpq session driven without blocking: the socket is watched through Asio and
// everything that touches the PGconn runs on the connection's strand. The session's state
// (link_state.h) says who reads from libpq: a statement while it owns the connection, the
// driver task otherwise. Both read through one function, `pump`, which alone calls
// PQisBusy/PQgetResult and handles COPY in both directions.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/strand.hpp>

#include "connection/link_state.h"
#include "connection/pg_result.h"
#include "connection/statement_options.h"
#include "connection/transaction_state.h"
#include "connection/type_name_cache.h"
#include "runtime/cancellation_token.h"
#include "types/records.h"

namespace vantora {

// Where the blocking parts of libpq run: host resolution inside the connect calls, and cancel
// requests (libpq 15 sends them synchronously over a new connection).
struct BlockingExecutors {
  asio::any_io_executor connect;
  asio::any_io_executor cancel;
};

// What one statement gave.
struct StatementOutcome {
  enum class Kind {
    Ok,
    Failed,     // the server or libpq refused the statement; the connection is usable
    Broken,     // the connection had already ended: nothing was sent
    Lost,       // the connection ended while the statement was out: it may have run
    Abandoned,  // let go (cancelled, or the connection was closed)
  };
  Kind kind = Kind::Ok;
  std::string error;             // Failed, Broken, Lost: libpq's or the server's text
  PgResult result;               // Ok: the final result (single-row mode: the rows' shape only)
  std::vector<PgResult> rows;    // single-row mode: the kept rows, one result each
  std::int64_t row_count = 0;    // Ok: rows the server returned
  std::optional<ServerErrorFields> error_fields;  // Failed by the server: its fields (position as sent)
  std::vector<ServerNotice> notices;  // sent while the statement ran, at most kNoticesKept
  std::int64_t notices_omitted = 0;
};

// Notices kept per statement; a loop that raises millions of them cannot fill the memory.
inline constexpr std::size_t kNoticesKept = 200;

class PgConnection : public std::enable_shared_from_this<PgConnection> {
 public:
  // Opens a session and starts its driver task; throws ConnectionError (ConnectionFailed),
  // also when the attempt takes longer than kConnectDeadline. With `addresses`, libpq connects
  // to those (hostaddr) and the host name is not looked up.
  static asio::awaitable<std::shared_ptr<PgConnection>> open(asio::any_io_executor executor,
                                                             BlockingExecutors blocking,
                                                             ConnectRequest request,
                                                             std::vector<std::string> addresses = {});

  PgConnection(asio::any_io_executor executor, BlockingExecutors blocking);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // The whole result of one statement (extended protocol, text parameters, results in the
  // format `options` names); with a row consumer, the rows go to it and `result` is their shape.
  asio::awaitable<StatementOutcome> statement(std::string sql, std::vector<std::optional<std::string>> params,
                                              StatementOptions options = {});

  // The first of `token` and the statement (`params` bound) in single-row mode (the first `keep`
  // rows kept, all when negative; none with a row consumer, which sees every row). A statement cancelled after
  // it was sent is let go with a cancel request to the server; one cancelled while it was still
  // being sent closes the session, so that no half-sent statement is left on the wire.
  // `params` are text parameters ($1, ...) of `sql`, nullopt for SQL NULL.
  asio::awaitable<StatementOutcome> cancellable_statement(std::string sql, std::int64_t keep,
                                                          std::shared_ptr<CancellationToken> token,
                                                          StatementOptions options = {},
                                                          std::vector<std::optional<std::string>> params = {});

  // The typname of each OID, from the built-in table, the cache or one pg_type look-up.
  asio::awaitable<TypeNames> type_names(std::vector<Oid> types);

  // Where the session's transaction stands now (nullopt once the session has ended). Answers
  // from the strand without waiting for the server, also while a statement runs.
  asio::awaitable<std::optional<TransactionState>> transaction_state();
  // The server process serving the session (nullopt once the session has ended).
  asio::awaitable<std::optional<int>> backend_pid();
  // A setting the server reports to the client (standard_conforming_strings, TimeZone, ...), as
  // of the last statement; nullopt once the session has ended or when it is not reported.
  asio::awaitable<std::optional<std::string>> parameter_status(std::string name);

  // Ends the driver task (a statement still running on the server gets a cancel request); the
  // session closes when the last reference goes.
  void close();

 private:
  using Strand = asio::strand<asio::any_io_executor>;
  using ResultSink = std::function<void(PgResult)>;
  struct DriverPause;
  struct Statement {
    std::string sql;
    std::vector<std::optional<std::string>> params;
    bool single_row = false;
    std::int64_t keep = -1;
    StatementOptions options{};
  };
  // What `pump` found: the exchange is over, it needs the socket readable or writable, or the
  // session failed under it. `Interrupted` is only returned by `exchange`: its wait was cancelled.
  enum class Step { Done, NeedRead, NeedWrite, Lost, Interrupted };
  // Where a COPY stands inside the current exchange.
  enum class Copy { None, Out, InRefusing };

  asio::awaitable<void> connect_on_strand(ConnectRequest request, std::vector<std::string> addresses);
  asio::awaitable<void> wait_while_connecting(asio::posix::descriptor_base::wait_type wait,
                                              std::chrono::steady_clock::time_point deadline);
  asio::awaitable<StatementOutcome> statement_on_strand(Statement statement);
  asio::awaitable<StatementOutcome> cancellable_on_strand(Statement statement,
                                                          std::shared_ptr<CancellationToken> token);
  asio::awaitable<TypeNames> type_names_on_strand(std::vector<Oid> types);
  asio::awaitable<std::optional<TransactionState>> transaction_state_on_strand();
  asio::awaitable<std::optional<int>> backend_pid_on_strand();
  asio::awaitable<std::optional<std::string>> parameter_status_on_strand(std::string name);
  void collect_notices();
  void take_notices(StatementOutcome& outcome);
  asio::awaitable<StatementOutcome> run(Statement statement);
  asio::awaitable<bool> settle_before_sending();
  asio::awaitable<void> wait_for_cancel_request();
  void let_go();
  void send_cancel_request();

  // The one reader of the result stream.
  Step pump(const ResultSink& sink);
  Step read_results(const ResultSink& sink, bool input_ok);
  asio::awaitable<Step> exchange(const ResultSink& sink);
  ResultSink discard();
  void take_result(PgResult result, const Statement& statement, StatementOutcome& outcome);

  // Driver task.
  void pause_driver();
  void resume_driver();
  static asio::awaitable<void> drive(std::shared_ptr<PgConnection> self, std::uint64_t generation);

  void move_to(LinkState next);
  void mark_broken(bool report);
  StatementOutcome broken_outcome(StatementOutcome::Kind kind) const;
  void rewrap_socket();
  bool tls_pending() const;
  void remember_failure(const std::string& text);
  static void on_notice(void* self, const PGresult* notice);

  Strand strand_;
  BlockingExecutors blocking_;
  PGconn* pg_ = nullptr;
  std::optional<asio::posix::stream_descriptor> socket_;  // a dup() of libpq's socket
  LinkState state_ = LinkState::Opening;
  Copy copy_ = Copy::None;
  std::shared_ptr<PGcancel> cancel_key_;
  std::shared_ptr<CancellationToken> cancel_request_done_;  // set while a cancel request is out
  TypeNameCache type_names_;
  std::string first_failure_;  // the text of the failure that ended the session
  // The running statement's notices: collected only while a statement owns the connection.
  bool collecting_notices_ = false;
  std::vector<ServerNotice> notices_;
  std::int64_t notices_omitted_ = 0;
  std::uint64_t driver_generation_ = 0;  // a driver task of an older generation stops
};

}  // namespace vantora

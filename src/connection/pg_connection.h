// One libpq session driven without blocking: the socket is watched through Asio and
// everything that touches the PGconn runs on the connection's strand. While no statement runs,
// a driver task reads what arrives (notices, an abandoned statement's results, the end of the
// session) and reports a session that ended with an error on stderr, once.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/strand.hpp>

#include "connection/pg_result.h"
#include "connection/statement_options.h"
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
  enum class Kind { Ok, Failed, Abandoned };
  Kind kind = Kind::Ok;
  std::string error;             // Failed: libpq's or the server's text
  PgResult result;               // Ok: the final result (single-row mode: the rows' shape only)
  std::vector<PgResult> rows;    // single-row mode: the kept rows, one result each
  std::int64_t row_count = 0;    // Ok: rows the server returned
};

class PgConnection : public std::enable_shared_from_this<PgConnection> {
 public:
  // Opens a session and starts its driver task; throws ConnectionError (ConnectionFailed).
  static asio::awaitable<std::shared_ptr<PgConnection>> open(asio::any_io_executor executor,
                                                             BlockingExecutors blocking,
                                                             ConnectRequest request);

  PgConnection(asio::any_io_executor executor, BlockingExecutors blocking);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // The whole result of one statement (extended protocol, text parameters, results in the
  // format `options` names); with a row consumer, the rows go to it and `result` is their shape.
  asio::awaitable<StatementOutcome> statement(std::string sql, std::vector<std::optional<std::string>> params,
                                              StatementOptions options = {});

  // The first of `token` and the statement in single-row mode (the first `keep` rows kept, all
  // when negative; none with a row consumer, which sees every row). A cancelled statement is
  // abandoned with a cancel request to the server.
  asio::awaitable<StatementOutcome> cancellable_statement(std::string sql, std::int64_t keep,
                                                          std::shared_ptr<CancellationToken> token,
                                                          StatementOptions options = {});

  // The typname of each OID, from the built-in table, the cache or one pg_type look-up.
  asio::awaitable<TypeNames> type_names(std::vector<Oid> types);

  // Ends the driver task; the session closes when the last reference goes.
  void close();

 private:
  using Strand = asio::strand<asio::any_io_executor>;
  struct DriverPause;
  struct Statement {
    std::string sql;
    std::vector<std::optional<std::string>> params;
    bool single_row = false;
    std::int64_t keep = -1;
    StatementOptions options{};
  };

  asio::awaitable<void> connect_on_strand(ConnectRequest request);
  asio::awaitable<StatementOutcome> statement_on_strand(Statement statement);
  asio::awaitable<StatementOutcome> cancellable_on_strand(Statement statement,
                                                          std::shared_ptr<CancellationToken> token);
  asio::awaitable<TypeNames> type_names_on_strand(std::vector<Oid> types);
  asio::awaitable<StatementOutcome> run(Statement statement);
  asio::awaitable<bool> drain_abandoned(StatementOutcome& outcome);
  asio::awaitable<bool> flush(StatementOutcome& outcome);
  asio::awaitable<void> read_results(Statement& statement, StatementOutcome& outcome);
  void take_result(PgResult result, Statement& statement, StatementOutcome& outcome);
  void send_cancel_request();

  // Driver task.
  void pause_driver();
  void resume_driver();
  static asio::awaitable<void> drive(std::shared_ptr<PgConnection> self, std::uint64_t generation);
  bool read_while_idle();
  void report_broken();

  void rewrap_socket();
  bool tls_pending() const;
  void remember_failure(const std::string& text);
  static void on_notice(void* self, const PGresult* notice);

  Strand strand_;
  BlockingExecutors blocking_;
  PGconn* pg_ = nullptr;
  std::optional<asio::posix::stream_descriptor> socket_;  // a dup() of libpq's socket
  std::shared_ptr<PGcancel> cancel_key_;
  std::shared_ptr<CancellationToken> cancel_request_done_;  // set while a cancel request is out
  std::unordered_map<Oid, std::string> type_cache_;
  std::string first_failure_;  // the text of the failure that ended the session
  bool busy_ = false;          // a statement owns the connection; the driver waits
  bool in_flight_ = false;     // a sent statement's results are not fully read
  bool broken_ = false;
  bool closing_ = false;
  std::uint64_t driver_generation_ = 0;
};

}  // namespace vantora

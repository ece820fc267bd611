// An export: every row of one statement written to a file as it arrives, with bounded memory
// whatever the result's size. The file appears under its name only when every row was
// written; a failure or a cancellation leaves nothing there.
//
// The statement runs as the query of a cursor (BEGIN, DECLARE … CURSOR FOR <statement>, FETCH
// ALL, COMMIT): the server takes only a query that returns rows there, so no other statement
// (COPY … TO PROGRAM, COPY … TO STDOUT, SELECT … INTO, a data-modifying WITH, a second
// statement after a semicolon) is ever run as an export, and none can end as "completed" with
// its rows missing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "connection/connection_manager.h"
#include "executor/export_file.h"
#include "executor/export_format.h"
#include "executor/export_progress.h"
#include "executor/result_stream.h"
#include "runtime/cancellation_token.h"

namespace vantora {

// The statement whose rows are exported, its text parameters bound to $1, $2, ...
struct ExportStatement {
  std::string sql;
  QueryParams params;
};

// Where and how the rows are written.
struct ExportTarget {
  std::string path;
  ExistingFile existing = ExistingFile::Refuse;
  ExportFormat format = ExportFormat::Csv;
  CsvFormulas formulas = CsvFormulas::Neutralized;
};

struct ExportResult {
  enum class Status { Completed, Cancelled, Failed };
  Status status = Status::Failed;
  std::string error;  // Failed: why (the server's text, or the file's)
  FailureCode error_code = FailureCode::Internal;  // not Completed: its kind
  std::int64_t rows = 0;
  std::int64_t bytes = 0;
  std::uint64_t elapsed_ms = 0;
};

// Runs `statement` on `session` until it ends or `token` is cancelled and writes its rows
// to `target`, counting them in `progress`. Never throws for what the statement or the file
// does: those are the Failed result.
asio::awaitable<ExportResult> export_rows(Session& session, ExportStatement statement, ExportTarget target,
                                          std::shared_ptr<CancellationToken> token,
                                          std::shared_ptr<ExportProgress> progress);

// Writes every row of `stream`, read back from its spill file, to `target`: the same bytes an
// export of the same rows run directly writes. A stream that still runs is followed (its rows
// are written as they arrive, and the export ends when the stream does), so the file always
// holds the whole result; a stream that ends cancelled or failed, or is closed meanwhile, leaves
// no file. Never throws for what the stream or the file does: those are the Failed result.
asio::awaitable<ExportResult> export_stream_rows(std::shared_ptr<ResultStream> stream, ExportTarget target,
                                                 std::shared_ptr<CancellationToken> token,
                                                 std::shared_ptr<ExportProgress> progress);

}  // namespace vantora

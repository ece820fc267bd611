// How one statement's rows come back: the format the server writes them in, and optionally a
// consumer that takes each row as it arrives instead of the rows being kept.
#pragma once

#include <libpq-fe.h>

#include <functional>

namespace vantora {

// Binary for the fixed catalog statements, read by position; text for data shown to the user,
// since every type has a text output (not every type has a binary one).
enum class ResultFormat { Text = 0, Binary = 1 };

// Called on the connection's strand with each row, one single-row result, as it arrives; the
// row is not kept. It must not throw.
using RowConsumer = std::function<void(const PGresult& row)>;

struct StatementOptions {
  ResultFormat format = ResultFormat::Binary;
  RowConsumer on_row;  // when set, the statement runs in single-row mode
};

}  // namespace vantora

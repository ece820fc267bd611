// Where a session's transaction stands, as libpq tracks it from the server's ready messages.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string_view>

namespace vantora {

enum class TransactionState {
  Idle,           // no transaction block is open
  Active,         // a statement is running
  InTransaction,  // inside BEGIN ... COMMIT, waiting for the next statement
  Failed,         // inside a transaction block that failed: only ROLLBACK helps
};

constexpr std::optional<TransactionState> transaction_state_of(PGTransactionStatusType status) {
  switch (status) {
    case PQTRANS_IDLE: return TransactionState::Idle;
    case PQTRANS_ACTIVE: return TransactionState::Active;
    case PQTRANS_INTRANS: return TransactionState::InTransaction;
    case PQTRANS_INERROR: return TransactionState::Failed;
    case PQTRANS_UNKNOWN: break;
  }
  return std::nullopt;
}

// The wire form: "idle", "active", "inTransaction", "failed".
constexpr std::string_view transaction_state_name(TransactionState state) {
  switch (state) {
    case TransactionState::Idle: return "idle";
    case TransactionState::Active: return "active";
    case TransactionState::InTransaction: return "inTransaction";
    case TransactionState::Failed: return "failed";
  }
  return "idle";
}

// A transaction block is open (or a statement runs): closing the session would roll work back.
constexpr bool holds_open_work(TransactionState state) { return state != TransactionState::Idle; }

}  // namespace vantora

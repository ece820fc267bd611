// The states of one libpq session, and who may read from libpq in each. Every change of state
// goes through `may_move`, so the rules stay in one table.
//
//   Opening   the connect loop polls libpq; nothing else touches it.
//   Idle      nothing is in flight; the driver task reads (notices, the end of the session).
//   Sending   a statement's messages are being written; the statement reads and writes.
//   Reading   a statement is reading its results; the statement reads.
//   Abandoned a sent statement was let go; the driver task, or the next statement before it
//             sends anything, reads its results and drops them.
//   Broken    the session ended; nobody reads; statements fail with the remembered text.
//   Closed    the connection was closed on purpose; nobody reads.
#pragma once

namespace vantora {

enum class LinkState { Opening, Idle, Sending, Reading, Abandoned, Broken, Closed };

constexpr bool may_move(LinkState from, LinkState to) {
  using enum LinkState;
  switch (from) {
    case Opening: return to == Idle || to == Broken || to == Closed;
    case Idle: return to == Sending || to == Broken || to == Closed;
    case Sending: return to == Reading || to == Broken || to == Closed;
    case Reading: return to == Idle || to == Abandoned || to == Broken || to == Closed;
    case Abandoned: return to == Idle || to == Broken || to == Closed;
    case Broken: return to == Closed;
    case Closed: return false;
  }
  return false;
}

// The states in which the driver task reads while no statement owns the connection.
constexpr bool driver_reads(LinkState state) { return state == LinkState::Idle || state == LinkState::Abandoned; }

}  // namespace vantora

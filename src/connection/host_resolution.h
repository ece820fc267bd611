// Host names looked up before a session is opened, so that the look-up counts against the
// connect deadline: libpq's own look-up blocks inside its connect calls and cannot be let go.
// The look-up runs on a thread of its own that is abandoned, not waited for, when the answer
// does not come in time.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "runtime/outcome.h"

namespace vantora {

// Whether `host` names one TCP host to look up: not empty (libpq's default socket), not a
// socket directory ("/..." or "@..."), not a list of hosts (left to libpq as it stands).
bool needs_resolution(const std::string& host);

// The numeric addresses of `host`, in the resolver's order without repeats; the failure text
// is libpq's ("could not translate host name ..."), or the deadline's when it passes first.
// Runs on the calling coroutine's executor, which must be able to watch a descriptor.
asio::awaitable<Outcome<std::vector<std::string>>> resolve_host(std::string host,
                                                                std::chrono::steady_clock::time_point deadline);

}  // namespace vantora

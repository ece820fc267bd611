// Placeholder bodies so the core links while the libpq implementation is written.
#include "connection/connection_manager.h"

namespace vantora {

struct ConnectionManager::Registry {};

ConnectionManager::ConnectionManager(asio::any_io_executor) : registry_(std::make_shared<Registry>()) {}

asio::awaitable<std::string> ConnectionManager::connect(const ConnectRequest&) {
  throw ConnectionError::connection_failed("not implemented yet");
  co_return std::string{};
}

asio::awaitable<std::optional<std::string>> ConnectionManager::lookup_server_version(std::string) {
  co_return std::nullopt;
}

asio::awaitable<void> ConnectionManager::disconnect(std::string connection_id) {
  throw ConnectionError::connection_not_found(connection_id);
  co_return;
}

asio::awaitable<PgResult> ConnectionManager::query_params(std::string connection_id, std::string,
                                                          QueryParams) {
  throw ConnectionError::connection_not_found(connection_id);
  co_return PgResult{};
}

asio::awaitable<PgResult> ConnectionManager::query(std::string connection_id, std::string) {
  throw ConnectionError::connection_not_found(connection_id);
  co_return PgResult{};
}

asio::awaitable<std::int64_t> ConnectionManager::execute(std::string connection_id, std::string,
                                                         QueryParams) {
  throw ConnectionError::connection_not_found(connection_id);
  co_return 0;
}

}  // namespace vantora

namespace vantora {

ConnectionManager ConnectionManager::with_empty_registry() const { return ConnectionManager(asio::any_io_executor{}); }

asio::awaitable<TypeNames> ConnectionManager::type_names(std::string connection_id, const PGresult&) {
  throw ConnectionError::connection_not_found(connection_id);
  co_return TypeNames{};
}

asio::awaitable<QueryRun> ConnectionManager::run_cancellable(std::string, std::string, std::int64_t,
                                                             std::shared_ptr<CancellationToken>) {
  co_return QueryRun{};
}

}  // namespace vantora

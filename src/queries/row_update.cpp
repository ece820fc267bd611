#include "queries/row_update.h"

#include "queries/checked_update.h"

namespace vantora {

std::string update_request_refusal(const UpdateRowRequest& request) {
  if (!request.updates.is_object()) return "Updates must be an object";
  if (request.updates.empty()) return "No updates provided";
  if (!request.primary_key_values.is_object()) return "Primary key values must be an object";
  if (request.primary_key_values.empty()) return "No primary key values provided";
  if (!request.expected) {
    return "The values the row held when it was loaded (expected) are needed to save it; nothing was saved";
  }
  if (!request.expected->is_object()) return "Expected values must be an object";
  for (const auto& item : request.updates.items()) {
    if (!request.expected->contains(item.key())) {
      return "The value column \"" + item.key() + "\" held when it was loaded is needed to save it; nothing was saved";
    }
  }
  return std::string();
}

asio::awaitable<Outcome<UpdateRowResponse>> update_row(Session& session, UpdateRowRequest request) {
  co_return co_await checked_update_row(session, std::move(request));
}

}  // namespace vantora

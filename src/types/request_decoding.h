// Decoding of the request records from the JSON object the page sends. Members are
// matched by name in any order, unknown members are ignored, optional members may be absent or
// null. A failure names the first offending member, e.g. "missing field `host`".
#pragma once

#include <nlohmann/json.hpp>

#include "types/decoded.h"
#include "types/records.h"

namespace vantora {

Decoded<ConnectRequest> decode_connect_request(const nlohmann::json& value);
Decoded<GetTableDataRequest> decode_get_table_data_request(const nlohmann::json& value);
Decoded<CountRowsRequest> decode_count_rows_request(const nlohmann::json& value);
Decoded<UpdateRowRequest> decode_update_row_request(const nlohmann::json& value);

}  // namespace vantora

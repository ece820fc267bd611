// Decoding of the request records from the JSON object the page sends. Members are
// matched by name in any order, unknown members are ignored, optional members may be absent or
// null. A failure names the first offending member, e.g. "missing field `host`".
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "runtime/outcome.h"
#include "types/records.h"

namespace vantora {

Outcome<ConnectRequest> decode_connect_request(const nlohmann::json& value);
Outcome<GetTableDataRequest> decode_get_table_data_request(const nlohmann::json& value);
Outcome<CountRowsRequest> decode_count_rows_request(const nlohmann::json& value);
Outcome<UpdateRowRequest> decode_update_row_request(const nlohmann::json& value);
Outcome<TableExportSource> decode_table_export_source(const nlohmann::json& value);
Outcome<ResultExportSource> decode_result_export_source(const nlohmann::json& value);

// Member name -> "required" or "optional".
using RecordMembers = std::map<std::string, std::string>;

// The members the decoder of a request record reads, by the record's name in
// contract/records.json (ConnectRequest, SshTunnelRequest, TableFilter, GetTableDataRequest,
// CountRowsRequest, UpdateRowRequest, TableExportSource, ResultExportSource); empty for any other
// name. Taken from the decoders themselves, so the contract's test sees what they really read.
RecordMembers request_record_members(std::string_view record);

}  // namespace vantora

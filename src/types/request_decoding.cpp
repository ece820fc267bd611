#include "types/request_decoding.h"

#include <optional>
#include <string>

#include "types/json_values.h"

namespace vantora {
namespace {

using nlohmann::json;

// Reads the members of one JSON object into a record, keeping the first failure.
class MemberReader {
 public:
  explicit MemberReader(const json& object) : object_(object) {}

  template <typename T>
  void required(const char* name, Decoded<T> (*decode)(const json&), T& out) {
    const json* member = find(name);
    if (!member) return fail("missing field `" + std::string(name) + "`");
    read(name, *member, decode, out);
  }

  template <typename T>
  void optional(const char* name, Decoded<T> (*decode)(const json&), std::optional<T>& out) {
    const json* member = find(name);
    if (!member || member->is_null()) return;
    T value{};
    read(name, *member, decode, value);
    if (!error_) out = std::move(value);
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  const json* find(const char* name) const {
    auto found = object_.find(name);
    return found == object_.end() ? nullptr : &*found;
  }

  template <typename T>
  void read(const char* name, const json& member, Decoded<T> (*decode)(const json&), T& out) {
    if (error_) return;
    auto decoded = decode(member);
    if (!decoded.ok()) return fail("field `" + std::string(name) + "`: " + decoded.error());
    out = std::move(decoded).value();
  }

  void fail(std::string description) {
    if (!error_) error_ = std::move(description);
  }

  const json& object_;
  std::optional<std::string> error_;
};

// Runs `read_members` on `value` when it is an object, and wraps the outcome.
template <typename Record, typename ReadMembers>
Decoded<Record> decode_record(const json& value, const char* record_name, ReadMembers read_members) {
  if (!value.is_object()) {
    return Decoded<Record>::failure("invalid type: " + describe_json_value(value) +
                                    ", expected struct " + record_name);
  }
  Record record;
  MemberReader reader(value);
  read_members(reader, record);
  if (reader.error()) return Decoded<Record>::failure(*reader.error());
  return Decoded<Record>::success(std::move(record));
}

}  // namespace

Decoded<ConnectRequest> decode_connect_request(const json& value) {
  return decode_record<ConnectRequest>(value, "ConnectRequest", [](MemberReader& r, auto& out) {
    r.required("host", decode_string, out.host);
    r.required("port", decode_u16, out.port);
    r.required("username", decode_string, out.username);
    r.required("password", decode_string, out.password);
    r.required("database", decode_string, out.database);
    r.required("sslMode", decode_ssl_mode, out.ssl_mode);
    r.optional("serverId", decode_string, out.server_id);
  });
}

Decoded<GetTableDataRequest> decode_get_table_data_request(const json& value) {
  return decode_record<GetTableDataRequest>(
      value, "GetTableDataRequest", [](MemberReader& r, auto& out) {
        r.required("schemaName", decode_string, out.schema_name);
        r.required("tableName", decode_string, out.table_name);
        r.required("limit", decode_int64, out.limit);
        r.required("offset", decode_int64, out.offset);
        r.optional("orderBy", decode_string, out.order_by);
        r.optional("orderDir", decode_string, out.order_dir);
      });
}

Decoded<UpdateRowRequest> decode_update_row_request(const json& value) {
  return decode_record<UpdateRowRequest>(value, "UpdateRowRequest", [](MemberReader& r, auto& out) {
    r.required("schemaName", decode_string, out.schema_name);
    r.required("tableName", decode_string, out.table_name);
    r.required("primaryKeyValues", decode_any, out.primary_key_values);
    r.required("updates", decode_any, out.updates);
  });
}

}  // namespace vantora

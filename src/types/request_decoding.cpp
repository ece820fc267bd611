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
  void required(const char* name, Outcome<T> (*decode)(const json&), T& out) {
    const json* member = find(name);
    if (!member) return fail("missing field `" + std::string(name) + "`");
    read(name, *member, decode, out);
  }

  template <typename T>
  void optional(const char* name, Outcome<T> (*decode)(const json&), std::optional<T>& out) {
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
  void read(const char* name, const json& member, Outcome<T> (*decode)(const json&), T& out) {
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
Outcome<Record> decode_record(const json& value, const char* record_name, ReadMembers read_members) {
  if (!value.is_object()) {
    return Outcome<Record>::failure("invalid type: " + describe_json_value(value) +
                                    ", expected struct " + record_name);
  }
  Record record;
  MemberReader reader(value);
  read_members(reader, record);
  if (reader.error()) return Outcome<Record>::failure(*reader.error());
  return Outcome<Record>(std::move(record));
}

template <typename T>
Outcome<std::vector<T>> decode_list(const json& value, Outcome<T> (*decode_item)(const json&)) {
  if (!value.is_array()) {
    return Outcome<std::vector<T>>::failure("invalid type: " + describe_json_value(value) +
                                            ", expected a sequence");
  }
  std::vector<T> items;
  for (const auto& item : value) {
    auto decoded = decode_item(item);
    if (!decoded.ok()) return Outcome<std::vector<T>>::failure(decoded.error());
    items.push_back(std::move(decoded).value());
  }
  return Outcome<std::vector<T>>(std::move(items));
}

Outcome<std::vector<std::string>> decode_strings(const json& value) {
  return decode_list(value, decode_string);
}

Outcome<TableFilter> decode_table_filter(const json& value) {
  return decode_record<TableFilter>(value, "TableFilter", [](MemberReader& r, auto& out) {
    r.required("column", decode_string, out.column);
    r.required("op", decode_string, out.op);
    r.optional("value", decode_string, out.value);
    std::optional<std::vector<std::string>> values;
    r.optional("values", decode_strings, values);
    if (values) out.values = std::move(*values);
  });
}

Outcome<std::vector<TableFilter>> decode_filters(const json& value) {
  return decode_list(value, decode_table_filter);
}

Outcome<std::optional<std::string>> decode_cursor_value(const json& value) {
  if (value.is_null()) return Outcome<std::optional<std::string>>(std::nullopt);
  auto text = decode_string(value);
  if (!text.ok()) return Outcome<std::optional<std::string>>::failure(text.error());
  return Outcome<std::optional<std::string>>(std::move(text).value());
}

Outcome<PageCursor> decode_cursor(const json& value) { return decode_list(value, decode_cursor_value); }

// A string that libpq can take whole: a NUL would end it there (see setting_with_nul).
Outcome<std::string> decode_setting(const json& value) {
  auto text = decode_string(value);
  if (text.ok() && text.value().find('\0') != std::string::npos) {
    return Outcome<std::string>::failure("holds a NUL byte, which no connection setting can carry");
  }
  return text;
}

Outcome<SshAuth> decode_ssh_auth(const json& value) {
  auto text = decode_string(value);
  if (!text.ok()) return Outcome<SshAuth>::failure(text.error());
  if (text.value() == "agent") return Outcome<SshAuth>(SshAuth::Agent);
  if (text.value() == "keyFile") return Outcome<SshAuth>(SshAuth::KeyFile);
  if (text.value() == "password") return Outcome<SshAuth>(SshAuth::Password);
  return Outcome<SshAuth>::failure("unknown variant `" + text.value() + "`, expected one of `agent`, `keyFile`, `password`");
}

Outcome<SshTunnelSettings> decode_ssh_settings(const json& value) {
  return decode_record<SshTunnelSettings>(value, "SshTunnelSettings", [](MemberReader& r, auto& out) {
    r.required("host", decode_setting, out.host);
    std::optional<std::uint16_t> port;
    r.optional("port", decode_u16, port);
    out.port = port.value_or(22);
    r.required("username", decode_setting, out.username);
    r.required("auth", decode_ssh_auth, out.auth);
    std::optional<std::string> key_file, secret;
    r.optional("keyFile", decode_setting, key_file);
    r.optional("secret", decode_setting, secret);
    out.key_file = key_file.value_or("");
    out.secret = secret.value_or("");
    r.optional("trustFingerprint", decode_setting, out.trusted_fingerprint);
  });
}

}  // namespace

Outcome<ConnectRequest> decode_connect_request(const json& value) {
  return decode_record<ConnectRequest>(value, "ConnectRequest", [](MemberReader& r, auto& out) {
    r.required("host", decode_setting, out.host);
    r.required("port", decode_u16, out.port);
    r.required("username", decode_setting, out.username);
    r.required("password", decode_setting, out.password);
    r.required("database", decode_setting, out.database);
    r.required("sslMode", decode_ssl_mode, out.ssl_mode);
    r.optional("serverId", decode_string, out.server_id);
    r.optional("ssh", decode_ssh_settings, out.ssh);
  });
}

Outcome<GetTableDataRequest> decode_get_table_data_request(const json& value) {
  return decode_record<GetTableDataRequest>(
      value, "GetTableDataRequest", [](MemberReader& r, auto& out) {
        r.required("schemaName", decode_string, out.schema_name);
        r.required("tableName", decode_string, out.table_name);
        r.required("limit", decode_int64, out.limit);
        r.required("offset", decode_int64, out.offset);
        r.optional("orderBy", decode_string, out.order_by);
        r.optional("orderDir", decode_string, out.order_dir);
        std::optional<std::vector<TableFilter>> filters;
        r.optional("filters", decode_filters, filters);
        if (filters) out.filters = std::move(*filters);
        r.optional("after", decode_cursor, out.after);
        r.optional("before", decode_cursor, out.before);
        std::optional<bool> from_end, exact_count;
        r.optional("fromEnd", decode_bool, from_end);
        r.optional("exactCount", decode_bool, exact_count);
        out.from_end = from_end.value_or(false);
        out.exact_count = exact_count.value_or(false);
      });
}

Outcome<CountRowsRequest> decode_count_rows_request(const json& value) {
  return decode_record<CountRowsRequest>(value, "CountRowsRequest", [](MemberReader& r, auto& out) {
    r.required("schemaName", decode_string, out.schema_name);
    r.required("tableName", decode_string, out.table_name);
    std::optional<std::vector<TableFilter>> filters;
    r.optional("filters", decode_filters, filters);
    if (filters) out.filters = std::move(*filters);
  });
}

Outcome<UpdateRowRequest> decode_update_row_request(const json& value) {
  return decode_record<UpdateRowRequest>(value, "UpdateRowRequest", [](MemberReader& r, auto& out) {
    r.required("schemaName", decode_string, out.schema_name);
    r.required("tableName", decode_string, out.table_name);
    r.required("primaryKeyValues", decode_any, out.primary_key_values);
    r.required("updates", decode_any, out.updates);
    r.optional("expected", decode_any, out.expected);
  });
}

Outcome<TableExportSource> decode_table_export_source(const json& value) {
  return decode_record<TableExportSource>(value, "TableExportSource", [](MemberReader& r, auto& out) {
    r.required("schemaName", decode_string, out.schema_name);
    r.required("tableName", decode_string, out.table_name);
    r.optional("orderBy", decode_string, out.order_by);
    r.optional("orderDir", decode_string, out.order_dir);
    std::optional<std::vector<TableFilter>> filters;
    r.optional("filters", decode_filters, filters);
    if (filters) out.filters = std::move(*filters);
  });
}

Outcome<ResultExportSource> decode_result_export_source(const json& value) {
  return decode_record<ResultExportSource>(value, "ResultExportSource", [](MemberReader& r, auto& out) {
    r.required("handle", decode_string, out.handle);
  });
}

}  // namespace vantora

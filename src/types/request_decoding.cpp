/*
 * Turns the JSON objects of requests into typed records, or into one line of text saying what was
 * wrong. Each record has a read function that asks a MemberReader for its members by name;
 * decode_record runs it over the real object and returns either the record or the reader's first
 * error. Decoders nest, so a record inside a list or another record goes through the same path and
 * its error gains a prefix at each enclosing member. The same read functions, run over an empty
 * object by members_asked, list the members of a record, so decoding and listing cannot drift
 * apart.
 */
#include "types/request_decoding.h"

#include <optional>
#include <string>

#include "types/json_values.h"

namespace vantora {
namespace {

using nlohmann::json;

// Reads the members of one JSON object into a record, keeping the first failure. Every member
// is asked for even after a failure, so a reader given `asked` notes each member a record reads.
class MemberReader {
 public:
  // Keeps a reference to `object`, which must outlive the reader. `asked` stays null in ordinary
  // decoding and is set only to collect names.
  explicit MemberReader(const json& object, RecordMembers* asked = nullptr) : object_(object), asked_(asked) {}

  // Tests for presence only: a member that is there but null goes to `decode`, which decides
  // whether null is acceptable. On failure `out` is left as it was.
  template <typename T>
  void required(const char* name, Outcome<T> (*decode)(const json&), T& out) {
    note(name, "required");
    const json* member = find(name);
    if (!member) return fail("missing field `" + std::string(name) + "`");
    read(name, *member, decode, out);
  }

  // Absent and null both leave `out` untouched, so `decode` never receives a null from here.
  template <typename T>
  void optional(const char* name, Outcome<T> (*decode)(const json&), std::optional<T>& out) {
    note(name, "optional");
    const json* member = find(name);
    if (!member || member->is_null()) return;
    T value{};
    read(name, *member, decode, value);
    // After an earlier failure read() returns without decoding, and `value` is still T{}; without
    // this test `out` would be filled with that placeholder.
    if (!error_) out = std::move(value);
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  // Called before the lookup, because both callers return early when the member is absent, which
  // is the case for every member when names are being collected.
  void note(const char* name, const char* need) {
    if (asked_) (*asked_)[name] = need;
  }

  const json* find(const char* name) const {
    auto found = object_.find(name);
    return found == object_.end() ? nullptr : &*found;
  }

  // Prefixes the decoder's message with the member's name, so nested failures spell out a path: an
  // empty object under `ssh` gives "field `ssh`: missing field `host`".
  template <typename T>
  void read(const char* name, const json& member, Outcome<T> (*decode)(const json&), T& out) {
    if (error_) return;
    auto decoded = decode(member);
    if (!decoded.ok()) return fail("field `" + std::string(name) + "`: " + decoded.error());
    out = std::move(decoded).value();
  }

  // The first failure in the order of the read function's calls wins, not the first in the JSON
  // text. Reordering those calls changes which error the caller sees.
  void fail(std::string description) {
    if (!error_) error_ = std::move(description);
  }

  const json& object_;
  RecordMembers* asked_;
  std::optional<std::string> error_;
};

template <typename Record>
using ReadMembers = void (*)(MemberReader&, Record&);

// Runs `read_members` on `value` when it is an object, and wraps the outcome.
template <typename Record>
Outcome<Record> decode_record(const json& value, const char* record_name, ReadMembers<Record> read_members) {
  // Checked first because find() on an array or a number just reports nothing found, and the error
  // would then misleadingly name a missing field.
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

// The members `read_members` asks for, each "required" or "optional".
template <typename Record>
RecordMembers members_asked(ReadMembers<Record> read_members) {
  // With no members present, required() fails each time and optional() returns early, so no
  // decoder runs and the recorded error is ignored. Nested records are not entered: `ssh` is
  // listed, its own members are not.
  const json empty = json::object();
  RecordMembers asked;
  MemberReader reader(empty, &asked);
  Record record;
  // Lists only what the read function asks for on this run, so a read function must not make a
  // request depend on a decoded value.
  read_members(reader, record);
  return asked;
}

// Stops at the first bad item and passes its error on without an index: a filter lacking `op`
// gives "field `filters`: missing field `op`". An empty array decodes to an empty list.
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

// Gives decode_list the one-argument shape that MemberReader takes as a function pointer;
// decode_filters does the same.
Outcome<std::vector<std::string>> decode_strings(const json& value) {
  return decode_list(value, decode_string);
}

void read_table_filter(MemberReader& r, TableFilter& out) {
  r.required("column", decode_string, out.column);
  r.required("op", decode_string, out.op);
  r.optional("value", decode_string, out.value);
  std::optional<std::vector<std::string>> values;
  r.optional("values", decode_strings, values);
  if (values) out.values = std::move(*values);
}

Outcome<TableFilter> decode_table_filter(const json& value) {
  return decode_record<TableFilter>(value, "TableFilter", read_table_filter);
}

Outcome<std::vector<TableFilter>> decode_filters(const json& value) {
  return decode_list(value, decode_table_filter);
}

// Inside a cursor null is a value of its own, not an absence: [null, "5"] decodes to two entries,
// the first without text. A null in place of the whole cursor is dropped earlier, by optional().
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

// The match is exact and case-sensitive, so "keyfile" is refused. The error text repeats the
// accepted names and has to change along with the comparisons.
Outcome<SshAuth> decode_ssh_auth(const json& value) {
  auto text = decode_string(value);
  if (!text.ok()) return Outcome<SshAuth>::failure(text.error());
  if (text.value() == "agent") return Outcome<SshAuth>(SshAuth::Agent);
  if (text.value() == "keyFile") return Outcome<SshAuth>(SshAuth::KeyFile);
  if (text.value() == "password") return Outcome<SshAuth>(SshAuth::Password);
  return Outcome<SshAuth>::failure("unknown variant `" + text.value() + "`, expected one of `agent`, `keyFile`, `password`");
}

// An absent or null port becomes 22. Absent `keyFile` and `secret` turn into plain strings, so
// later code cannot tell them from their defaults, while the fingerprint stays optional. Which of
// them `auth` calls for is not checked here.
void read_ssh_settings(MemberReader& r, SshTunnelSettings& out) {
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
}

Outcome<SshTunnelSettings> decode_ssh_settings(const json& value) {
  return decode_record<SshTunnelSettings>(value, "SshTunnelSettings", read_ssh_settings);
}

void read_connect_request(MemberReader& r, ConnectRequest& out) {
  r.required("host", decode_setting, out.host);
  r.required("port", decode_u16, out.port);
  r.required("username", decode_setting, out.username);
  r.required("password", decode_setting, out.password);
  r.required("database", decode_setting, out.database);
  r.required("sslMode", decode_ssl_mode, out.ssl_mode);
  r.optional("serverId", decode_string, out.server_id);
  r.optional("ssh", decode_ssh_settings, out.ssh);
}

void read_get_table_data_request(MemberReader& r, GetTableDataRequest& out) {
  r.required("schemaName", decode_string, out.schema_name);
  r.required("tableName", decode_string, out.table_name);
  r.required("limit", decode_int64, out.limit);
  r.required("offset", decode_int64, out.offset);
  r.optional("orderBy", decode_string, out.order_by);
  r.optional("orderDir", decode_string, out.order_dir);
  // The record holds a plain list while optional() fills a std::optional, hence the local; when
  // the member is absent the record's list keeps its initial state.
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
}

// Uses the same names as GetTableDataRequest for table and filters. As other members are ignored,
// an object built for that request decodes here too.
void read_count_rows_request(MemberReader& r, CountRowsRequest& out) {
  r.required("schemaName", decode_string, out.schema_name);
  r.required("tableName", decode_string, out.table_name);
  std::optional<std::vector<TableFilter>> filters;
  r.optional("filters", decode_filters, filters);
  if (filters) out.filters = std::move(*filters);
}

// The values stay JSON, with no check of their shape in this function. A null `expected` counts as
// absent, but a null `updates` is present and reaches decode_any.
void read_update_row_request(MemberReader& r, UpdateRowRequest& out) {
  r.required("schemaName", decode_string, out.schema_name);
  r.required("tableName", decode_string, out.table_name);
  r.required("primaryKeyValues", decode_any, out.primary_key_values);
  r.required("updates", decode_any, out.updates);
  r.optional("expected", decode_any, out.expected);
}

void read_table_export_source(MemberReader& r, TableExportSource& out) {
  r.required("schemaName", decode_string, out.schema_name);
  r.required("tableName", decode_string, out.table_name);
  r.optional("orderBy", decode_string, out.order_by);
  r.optional("orderDir", decode_string, out.order_dir);
  std::optional<std::vector<TableFilter>> filters;
  r.optional("filters", decode_filters, filters);
  if (filters) out.filters = std::move(*filters);
}

void read_result_export_source(MemberReader& r, ResultExportSource& out) {
  r.required("handle", decode_string, out.handle);
}

}  // namespace

// The record name passed here and in the decoders below appears only in the "expected struct"
// message.
Outcome<ConnectRequest> decode_connect_request(const json& value) {
  return decode_record<ConnectRequest>(value, "ConnectRequest", read_connect_request);
}

Outcome<GetTableDataRequest> decode_get_table_data_request(const json& value) {
  return decode_record<GetTableDataRequest>(value, "GetTableDataRequest", read_get_table_data_request);
}

Outcome<CountRowsRequest> decode_count_rows_request(const json& value) {
  return decode_record<CountRowsRequest>(value, "CountRowsRequest", read_count_rows_request);
}

Outcome<UpdateRowRequest> decode_update_row_request(const json& value) {
  return decode_record<UpdateRowRequest>(value, "UpdateRowRequest", read_update_row_request);
}

Outcome<TableExportSource> decode_table_export_source(const json& value) {
  return decode_record<TableExportSource>(value, "TableExportSource", read_table_export_source);
}

Outcome<ResultExportSource> decode_result_export_source(const json& value) {
  return decode_record<ResultExportSource>(value, "ResultExportSource", read_result_export_source);
}

// Names match exactly. "SshTunnelRequest" is the listing name of the record that decoding errors
// call SshTunnelSettings. A new request record needs its own branch, or it yields an empty map
// like an unknown name.
RecordMembers request_record_members(std::string_view record) {
  if (record == "ConnectRequest") return members_asked<ConnectRequest>(read_connect_request);
  if (record == "SshTunnelRequest") return members_asked<SshTunnelSettings>(read_ssh_settings);
  if (record == "TableFilter") return members_asked<TableFilter>(read_table_filter);
  if (record == "GetTableDataRequest") return members_asked<GetTableDataRequest>(read_get_table_data_request);
  if (record == "CountRowsRequest") return members_asked<CountRowsRequest>(read_count_rows_request);
  if (record == "UpdateRowRequest") return members_asked<UpdateRowRequest>(read_update_row_request);
  if (record == "TableExportSource") return members_asked<TableExportSource>(read_table_export_source);
  if (record == "ResultExportSource") return members_asked<ResultExportSource>(read_result_export_source);
  return {};
}

}  // namespace vantora

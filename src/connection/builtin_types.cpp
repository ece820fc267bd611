/*
 * Translates PostgreSQL type OIDs to type names without asking the server. The names sit in one
 * constant table ordered by OID, whose order is checked at compile time because the lookup is a
 * binary search.
 */
#include "connection/builtin_types.h"

#include <algorithm>
#include <array>

namespace vantora {
namespace {

// Insert a new row at its place in ascending OID order; to_array works out the size. A leading
// underscore marks an array type: 1007 "_int4" is the array of 23 "int4".
constexpr auto kTypes = std::to_array<BuiltinType>({
    {16, "bool"},         {17, "bytea"},        {18, "char"},         {19, "name"},
    {20, "int8"},         {21, "int2"},         {22, "int2vector"},   {23, "int4"},
    {24, "regproc"},      {25, "text"},         {26, "oid"},          {27, "tid"},
    {28, "xid"},          {29, "cid"},          {30, "oidvector"},    {114, "json"},
    {142, "xml"},         {143, "_xml"},        {194, "pg_node_tree"}, {199, "_json"},
    {600, "point"},       {601, "lseg"},        {602, "path"},        {603, "box"},
    {604, "polygon"},     {628, "line"},        {650, "cidr"},        {700, "float4"},
    {701, "float8"},      {705, "unknown"},     {718, "circle"},      {774, "macaddr8"},
    {790, "money"},       {829, "macaddr"},     {869, "inet"},        {1000, "_bool"},
    {1001, "_bytea"},     {1002, "_char"},      {1003, "_name"},      {1005, "_int2"},
    {1007, "_int4"},      {1009, "_text"},      {1014, "_bpchar"},    {1015, "_varchar"},
    {1016, "_int8"},      {1021, "_float4"},    {1022, "_float8"},    {1028, "_oid"},
    {1033, "aclitem"},    {1041, "_inet"},      {1042, "bpchar"},     {1043, "varchar"},
    {1082, "date"},       {1083, "time"},       {1114, "timestamp"},  {1115, "_timestamp"},
    {1182, "_date"},      {1183, "_time"},      {1184, "timestamptz"}, {1185, "_timestamptz"},
    {1186, "interval"},   {1187, "_interval"},  {1231, "_numeric"},   {1266, "timetz"},
    {1560, "bit"},        {1562, "varbit"},     {1700, "numeric"},    {2205, "regclass"},
    {2206, "regtype"},    {2249, "record"},     {2275, "cstring"},    {2278, "void"},
    {2950, "uuid"},       {2951, "_uuid"},      {3220, "pg_lsn"},     {3614, "tsvector"},
    {3615, "tsquery"},    {3802, "jsonb"},      {3807, "_jsonb"},     {3904, "int4range"},
    {3906, "numrange"},   {3908, "tsrange"},    {3910, "tstzrange"},  {3912, "daterange"},
    {3926, "int8range"},  {4072, "jsonpath"},
});

// Equal neighbours also count as sorted, so list each OID once: the lookup would return only the
// first of two.
static_assert(std::is_sorted(kTypes.begin(), kTypes.end(),
                             [](const BuiltinType& a, const BuiltinType& b) { return a.oid < b.oid; }));

}  // namespace

// The span points into static storage and stays valid for the whole run of the program.
std::span<const BuiltinType> builtin_types() { return kTypes; }

const char* builtin_type_name(Oid type) {
  // Finds the first entry whose OID is not below the one asked for. For 23 that is "int4" itself;
  // for 31 it is 114 "json", which does not match, so the answer is nullptr.
  auto it = std::lower_bound(kTypes.begin(), kTypes.end(), type,
                             [](const BuiltinType& entry, Oid oid) { return entry.oid < oid; });
  // An OID above the last entry, 4072, yields end(), which must be ruled out before it is
  // dereferenced.
  return it != kTypes.end() && it->oid == type ? it->name : nullptr;
}

}  // namespace vantora

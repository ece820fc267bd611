// The floor of the benchmarks: the least a libpq client can do to receive a result. Each
// statement runs through the extended protocol with binary results; every value is touched
// (its length and first byte), none is converted.
//
// usage: floor_fetch <workload.sql.tsv> <warmup> <iterations>
// Connects with the PG* environment variables; prints {"samples_ms":[…],"checksum":N}.
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Statement {
  std::string sql;
  std::vector<std::string> params;
};

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

std::vector<Statement> read_workload(const char* path) {
  std::vector<Statement> statements;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    Statement s{fields.at(1), {}};
    for (size_t i = 2; i < fields.size(); ++i) s.params.push_back(fields[i].substr(2));  // drop "i:" / "s:"
    statements.push_back(std::move(s));
  }
  return statements;
}

// Sums lengths and first bytes so the compiler cannot drop the reads.
std::uint64_t touch_every_value(const PGresult* result) {
  std::uint64_t sum = 0;
  const int rows = PQntuples(result), columns = PQnfields(result);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      if (PQgetisnull(result, r, c)) continue;
      const int length = PQgetlength(result, r, c);
      sum += static_cast<std::uint64_t>(length);
      if (length > 0) sum += static_cast<unsigned char>(PQgetvalue(result, r, c)[0]);
    }
  }
  return sum;
}

bool run_call(PGconn* conn, const std::vector<Statement>& statements, std::uint64_t& checksum) {
  for (const Statement& s : statements) {
    std::vector<const char*> values;
    for (const std::string& p : s.params) values.push_back(p.c_str());
    Result result(PQexecParams(conn, s.sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.data(), nullptr, nullptr, 1),
                  &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) {
      std::fprintf(stderr, "floor_fetch: %s", PQresultErrorMessage(result.get()));
      return false;
    }
    checksum += touch_every_value(result.get());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: floor_fetch <workload.sql.tsv> <warmup> <iterations>\n");
    return 2;
  }
  const auto statements = read_workload(argv[1]);
  const int warmup = std::atoi(argv[2]), iterations = std::atoi(argv[3]);

  Connection conn(PQconnectdb(""), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    std::fprintf(stderr, "floor_fetch: %s", PQerrorMessage(conn.get()));
    return 1;
  }

  std::uint64_t checksum = 0;
  std::vector<double> samples;
  for (int i = 0; i < warmup + iterations; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (!run_call(conn.get(), statements, checksum)) return 1;
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    if (i >= warmup) samples.push_back(elapsed.count());
  }

  std::printf("{\"samples_ms\":[");
  for (size_t i = 0; i < samples.size(); ++i) std::printf("%s%.4f", i ? "," : "", samples[i]);
  std::printf("],\"checksum\":%llu}\n", static_cast<unsigned long long>(checksum));
  return 0;
}

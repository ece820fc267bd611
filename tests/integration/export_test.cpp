// Exports through db_export_rows against the real server: what the file holds (read back by
// the server's own COPY), filters whose text must stay literal, and the paths that must leave
// nothing under the chosen name: a cancel, an error in the middle of the rows, a refusal.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "export_support.h"
#include "runtime/uuid.h"
#include "test_support.h"

namespace vantora::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kServer = "export-server";
// Turns a hang into a failure; nothing here comes near it.
constexpr auto kHangBound = 60s;

// The type and device of what is at `path` (a link itself, not what it names); 0 when nothing.
std::pair<mode_t, dev_t> file_kind(const std::string& path) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) return {0, 0};
  return {found.st_mode & S_IFMT, found.st_rdev};
}

// A socket bound at `path`, left there when this returns.
void make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  ::close(fd);
}

// Returns the raw bytes, so their number can be compared with the byteCount of a reply. A file
// that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

class ExportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a server database_ stays null, so SetUp has to check for the server before it uses
    // the pointer.
    if (!test_server_conninfo()) return;
    database_ = new ScratchDatabase("export");
    database_->sql("CREATE TABLE words (id int PRIMARY KEY, word text)");
    // The values cover quotes, LIKE wildcards, backslashes, SQL text, a delimiter with a line
    // break, empty text beside NULL, and the end-of-data mark of COPY. The tests below rely on
    // these ids and on the count of ten, so a changed row means changed expectations.
    database_->sql(
        "INSERT INTO words VALUES (1, 'a''b'), (2, '50%'), (3, 'x_y'), (4, 'back\\slash'), "
        "(5, '''; DROP TABLE words; --'), (6, 'plain'), (7, 'comma, \"quoted\"' || chr(10) || 'line'), "
        "(8, ''), (9, NULL), (10, '\\.')");
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }

  void SetUp() override {
    VANTORA_REQUIRE_TEST_SERVER();
    core_.connect(kServer, database_->request());
  }

  nlohmann::ordered_json export_to(const std::string& path, const std::string& format, nlohmann::json source) {
    return core_.ok("db_export_rows", export_args(kServer, new_uuid_v4(), path, format, std::move(source)));
  }
  // The same, replacing a file at `path` as a user who confirmed that.
  nlohmann::ordered_json export_over(const std::string& path, const std::string& format, nlohmann::json source) {
    auto args = export_args(kServer, new_uuid_v4(), path, format, std::move(source));
    args["overwrite"] = true;
    return core_.ok("db_export_rows", args);
  }

  static inline ScratchDatabase* database_ = nullptr;
  Core core_;
  ExportFolder folder_;
};

TEST_F(ExportTest, CsvReadsBackWithEveryValueNullAndEmptyTextApart) {
  const auto path = folder_.file("words.csv");
  auto reply = export_to(path, "csv", {{"table", {{"schemaName", "public"}, {"tableName", "words"}}}});
  EXPECT_EQ(reply["status"], "completed");
  EXPECT_EQ(reply["rowCount"], 10);
  EXPECT_EQ(reply["path"], path);
  const auto bytes = read_file(path);
  EXPECT_EQ(reply["byteCount"], bytes.size());
  EXPECT_EQ(bytes.substr(0, 9), "id,word\r\n");
  // Inner quotes are doubled and the line break inside the value stays a bare \n, while the row
  // itself ends in \r\n.
  EXPECT_NE(bytes.find("7,\"comma, \"\"quoted\"\"\nline\"\r\n"), std::string::npos);

  database_->sql("CREATE TABLE words_csv (LIKE words)");
  // CSV input reads an unquoted empty field as NULL and a quoted one as empty text, so rows 8 and
  // 9 come back equal only if the export wrote them differently.
  EXPECT_EQ(copy_file_into("COPY words_csv FROM STDIN (FORMAT csv, HEADER)", path, database_->name()), 10);
  EXPECT_EQ(rows_differing(*database_, "words", "words_csv"), "0");
}

TEST_F(ExportTest, JsonLinesHoldOneRowObjectPerLineInColumnOrder) {
  const auto path = folder_.file("words.jsonl");
  auto reply = export_to(path, "jsonl", {{"sql", "SELECT id, word, 9007199254740993::int8 AS big FROM words"}});
  EXPECT_EQ(reply["status"], "completed");
  const auto bytes = read_file(path);
  EXPECT_NE(bytes.find("{\"id\":9,\"word\":null,\"big\":9007199254740993}\n"), std::string::npos);

  // Repeated names numbered; documents as stored, one line each.
  const auto documents = folder_.file("documents.jsonl");
  export_to(documents, "jsonl",
            {{"sql", "SELECT 1 AS x, 2 AS x, '{\"b\":1.10,\n\"a\":1,\"a\":2}'::json AS j, 'null'::jsonb AS n, NULL::jsonb AS sql_null"}});
  EXPECT_EQ(read_file(documents), "{\"x\":1,\"x (2)\":2,\"j\":{\"b\":1.10, \"a\":1,\"a\":2},\"n\":null,\"sql_null\":null}\n");

  // One line, one document: loaded as jsonb values (a quote and delimiter that never occur).
  database_->sql("CREATE TABLE words_json (doc jsonb)");
  EXPECT_EQ(copy_file_into("COPY words_json FROM STDIN (FORMAT csv, QUOTE e'\\x01', DELIMITER e'\\x02')", path,
                           database_->name()),
            10);
  database_->sql("CREATE VIEW words_from_json AS SELECT (doc->>'id')::int AS id, doc->>'word' AS word FROM words_json");
  EXPECT_EQ(rows_differing(*database_, "words", "words_from_json"), "0");
}

TEST_F(ExportTest, FilterTextStaysLiteralAndSortIsKept) {
  struct Case {
    std::string op;
    std::string value;
    std::vector<int> ids;
  };
  const std::vector<Case> cases = {
      {"contains", "'", {5, 1}},          {"contains", "%", {2}},  {"contains", "_", {3}},
      {"contains", "\\", {10, 4}},        {"contains", "b", {5, 4, 1}},  // "TABLE": any letter case
      {"equals", "'; DROP TABLE words; --", {5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op + " " + c.value);
    const auto path = folder_.file("filtered.csv");
    nlohmann::json table = {{"schemaName", "public"},
                            {"tableName", "words"},
                            {"orderBy", "id"},
                            {"orderDir", "desc"},
                            {"filters", {{{"column", "word"}, {"op", c.op}, {"value", c.value}}}}};
    EXPECT_EQ(export_over(path, "csv", {{"table", table}})["status"], "completed");
    std::vector<int> ids;
    std::istringstream lines(read_file(path));
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) ids.push_back(std::stoi(line));
    EXPECT_EQ(ids, c.ids);
  }
  EXPECT_EQ(database_->sql("SELECT count(*) FROM words")[0], "10");
}

// A table is written in the order of its pages: the sort column, then the key, else the row
// position (here rows moved by an UPDATE, so storage order is not the order they were added).
TEST_F(ExportTest, ATableIsWrittenInTheOrderOfItsPages) {
  database_->sql(
      "CREATE TABLE moved (v int, w text); INSERT INTO moved SELECT g, 'w' FROM generate_series(1, 60) g;"
      "UPDATE moved SET w = 'again' WHERE v % 3 = 0;"
      "CREATE TABLE keyed (id int PRIMARY KEY, g int); INSERT INTO keyed SELECT 61 - g, g % 2 FROM generate_series(1, 60) g;");
  const auto first_column = [this](const nlohmann::json& table) {
    const auto path = folder_.file("ordered.csv");
    EXPECT_EQ(export_over(path, "csv", {{"table", table}})["status"], "completed");
    std::vector<std::string> values;
    std::istringstream lines(read_file(path));
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) values.push_back(line.substr(0, line.find(',')));
    return values;
  };
  EXPECT_EQ(first_column({{"schemaName", "public"}, {"tableName", "moved"}}),
            database_->sql("SELECT v FROM moved ORDER BY ctid"));
  EXPECT_EQ(first_column({{"schemaName", "public"}, {"tableName", "keyed"}, {"orderBy", "g"}, {"orderDir", "desc"}}),
            database_->sql("SELECT id FROM keyed ORDER BY g DESC, id DESC"));
}

TEST_F(ExportTest, CancelledExportLeavesNoFileAndNeverHeldTheServer) {
  const auto id = new_uuid_v4();
  const auto path = folder_.file("endless.csv");
  auto running = core_.start(
      "db_export_rows",
      export_args(kServer, id, path, "csv", {{"sql", "SELECT generate_series(1, 1000000000) AS g, repeat('x', 50)"}}));

  // Rows are arriving...
  const auto give_up = std::chrono::steady_clock::now() + kHangBound;
  // A rowCount of 0 may only mean that the first row is still to come, so polling goes on until a
  // row is counted or the bound passes. The assertions after the loop tell the two apart.
  nlohmann::ordered_json progress;
  do {
    std::this_thread::sleep_for(20ms);
    progress = core_.ok("db_export_progress", {{"exportId", id}});
  } while (progress["rowCount"] == 0 && std::chrono::steady_clock::now() < give_up);
  ASSERT_EQ(progress["running"], true);
  ASSERT_GT(progress["rowCount"].get<std::int64_t>(), 0);

  // ... while the server's own connection still answers ...
  auto other = core_.ok("db_execute_query", {{"serverId", kServer}, {"sql", "SELECT 1 AS one"}});
  EXPECT_EQ(other["status"], "completed");
  EXPECT_EQ(core_.ok("db_export_progress", {{"exportId", id}})["running"], true);

  // ... and a cancel ends it with nothing under the chosen name, nor beside it.
  EXPECT_EQ(core_.ok("db_cancel_query", {{"executionId", id}})["success"], true);
  ASSERT_EQ(running.wait_for(kHangBound), std::future_status::ready);
  auto reply = running.get();
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.value["status"], "cancelled");
  EXPECT_EQ(folder_.names(), std::vector<std::string>{});
  EXPECT_EQ(core_.ok("db_export_progress", {{"exportId", id}})["running"], false);
}

TEST_F(ExportTest, ErrorAmongTheRowsFailsAndKeepsTheEarlierFile) {
  const auto path = folder_.file("report.csv");
  std::ofstream(path) << "earlier export\n";
  auto reply = export_over(path, "csv", {{"sql", "SELECT 1 / (50000 - g) FROM generate_series(1, 100000) g"}});
  EXPECT_EQ(reply["status"], "error");
  EXPECT_NE(reply["error"].get<std::string>().find("division by zero"), std::string::npos) << reply["error"];
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"report.csv"});
  EXPECT_EQ(read_file(path), "earlier export\n");
}

TEST_F(ExportTest, RefusalsAndUnwritableFoldersWriteNothing) {
  const auto path = folder_.file("x.csv");
  const nlohmann::json sql = {{"sql", "SELECT 1"}};
  struct Case {
    nlohmann::json args;
    std::string rejection;
  };
  const std::vector<Case> cases = {
      {export_args(kServer, new_uuid_v4(), path, "xlsx", sql), "Unknown export format: xlsx"},
      {export_args(kServer, "not-an-id", path, "csv", sql), "is not a lower-case UUID v4"},
      {export_args(kServer, new_uuid_v4(), path, "csv", nlohmann::json::object()), "exactly one of `sql`, `table` and `result`"},
      {export_args(kServer, new_uuid_v4(), path, "csv",
                   {{"table", {{"schemaName", "public"}, {"tableName", "words"}, {"orderBy", "id"}, {"orderDir", "sideways"}}},
                    {"sql", nullptr}}),
       "Invalid sort direction"},
      {export_args("nowhere", new_uuid_v4(), path, "csv", sql), "No connection found for server 'nowhere'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const auto text = core_.rejected("db_export_rows", c.args);
    EXPECT_NE(text.find(c.rejection), std::string::npos) << text;
  }
  struct Failing {
    std::string path;
    std::string error;
  };
  const std::vector<Failing> failing = {
      {"relative.csv", "must be an absolute file path"},
      {folder_.file("missing/x.csv"), "Cannot create a file in"},
      {folder_.file(""), "must be an absolute file path"},
  };
  for (const auto& f : failing) {
    SCOPED_TRACE(f.path);
    auto reply = export_to(f.path, "csv", sql);
    EXPECT_EQ(reply["status"], "error");
    EXPECT_NE(reply["error"].get<std::string>().find(f.error), std::string::npos) << reply["error"];
  }
  EXPECT_EQ(folder_.names(), std::vector<std::string>{});
}

// Only regular files are written: whatever else is at the path stays as it was, confirmed or
// not, and so does a regular file whose replacing was not confirmed.
TEST_F(ExportTest, OnlyRegularFilesAreWrittenAndOnlyWhenReplacingWasConfirmed) {
  const nlohmann::json sql = {{"sql", "SELECT 1 AS one"}};
  std::filesystem::create_directory(folder_.file("folder"));
  ASSERT_EQ(::mkfifo(folder_.file("fifo").c_str(), 0600), 0);
  make_socket(folder_.file("socket"));
  std::filesystem::create_symlink(folder_.file("fifo"), folder_.file("link-to-fifo"));
  std::filesystem::create_symlink(folder_.file("nothing"), folder_.file("link-to-nothing"));
  std::ofstream(folder_.file("kept.csv")) << "earlier\n";
  struct Case {
    std::string name;
    bool overwrite;
    std::string error;
  };
  std::vector<Case> cases = {
      {"folder", true, "is a folder, not a regular file"},
      {"fifo", true, "is a FIFO, not a regular file"},
      {"fifo", false, "is a FIFO, not a regular file"},
      {"socket", true, "is a socket, not a regular file"},
      {"link-to-fifo", true, "is a FIFO, not a regular file"},
      {"link-to-nothing", true, "is a link to nothing"},
      {"kept.csv", false, "already exists and replacing it was not confirmed"},
  };
  // A device node of our own (like /dev/null) where the system lets us make one.
  if (::mknod(folder_.file("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    cases.push_back({"device", true, "is a device, not a regular file"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + (c.overwrite ? " (confirmed)" : ""));
    const auto path = folder_.file(c.name);
    const auto before = file_kind(path);
    auto args = export_args(kServer, new_uuid_v4(), path, "csv", sql);
    args["overwrite"] = c.overwrite;
    auto reply = core_.ok("db_export_rows", args);
    EXPECT_EQ(reply["status"], "error");
    EXPECT_NE(reply["error"].get<std::string>().find(c.error), std::string::npos) << reply["error"];
    EXPECT_EQ(file_kind(path), before);
  }
  EXPECT_EQ(read_file(folder_.file("kept.csv")), "earlier\n");
  auto names = folder_.names();
  std::erase_if(names, [](const std::string& name) { return name.ends_with(".part"); });
  EXPECT_EQ(folder_.names(), names);  // no temporary file left beside them
}

// A NUL ends the name the system sees: such a path is refused, and nothing is written under
// the part before it.
TEST_F(ExportTest, PathWithNulIsRefused) {
  const auto path = folder_.file("x.csv") + std::string(1, '\0') + ".evil";
  auto reply = export_over(path, "csv", {{"sql", "SELECT 1 AS one"}});
  EXPECT_EQ(reply["status"], "error");
  EXPECT_NE(reply["error"].get<std::string>().find("holds a NUL byte"), std::string::npos) << reply["error"];
  EXPECT_EQ(folder_.names(), std::vector<std::string>{});
}

// A confirmed replace writes into the existing file: its mode, owner and hard links stay. A
// new file gets the mode of the user's new files.
TEST_F(ExportTest, ConfirmedReplaceKeepsTheFilesModeAndLinks) {
  const auto path = folder_.file("shared.csv");
  const auto link = folder_.file("link.csv");
  std::ofstream(path) << "an earlier and longer export than the next\n";
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  EXPECT_EQ(export_over(path, "csv", {{"sql", "SELECT 1 AS one"}})["status"], "completed");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(path), "one\r\n1\r\n");
  EXPECT_EQ(read_file(link), "one\r\n1\r\n");

  const auto fresh = folder_.file("fresh.csv");
  EXPECT_EQ(export_to(fresh, "csv", {{"sql", "SELECT 1 AS one"}})["status"], "completed");
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat made {};
  ASSERT_EQ(::stat(fresh.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(folder_.names(), (std::vector<std::string>{"fresh.csv", "link.csv", "shared.csv"}));
}

// An export runs only a query that returns rows. Statements that are plainly something else
// are refused before anything is sent; the rest go to the server as a cursor's query, which it
// refuses for anything but such a query. Nothing of them runs: the program of COPY … TO
// PROGRAM is never started, no row is deleted, no table made.
TEST_F(ExportTest, OnlyQueriesThatReturnRowsAreExported) {
  // A folder the server's own user may write to; a program that leaves a mark there.
  std::string marks = (std::filesystem::temp_directory_path() / "vantora-program-XXXXXX").string();
  ASSERT_NE(::mkdtemp(marks.data()), nullptr);
  ASSERT_EQ(::chmod(marks.c_str(), 0777), 0);
  const std::string mark = marks + "/ran";
  const std::string copy_to_program = "COPY (SELECT 1) TO PROGRAM 'touch " + mark + "'";
  struct Removal {
    std::string folder;
    ~Removal() { std::filesystem::remove_all(folder); }
  } removal{marks};
  database_->sql(copy_to_program);  // the mark works: the same statement run as it is
  if (!std::filesystem::exists(mark)) GTEST_SKIP() << "the server cannot write to " << marks;
  std::filesystem::remove(mark);

  struct Case {
    std::string sql;
    bool refused_before_sending;
    std::string error;
  };
  const std::vector<Case> cases = {
      {copy_to_program, true, "this statement is COPY, which is not exported"},
      {"COPY words TO STDOUT", true, "this statement is COPY"},
      {" /* a (comment) */ -- and a line\n  copy words to stdout", true, "this statement is COPY"},
      {"DO $$ BEGIN DELETE FROM words; END $$", true, "this statement is DO"},
      {"EXPLAIN SELECT * FROM words", true, "this statement is EXPLAIN"},
      {"DELETE FROM words RETURNING *", true, "this statement is DELETE"},
      {"   ", true, "An export needs a query that returns rows"},
      {"SELECT 1; " + copy_to_program, false, "cannot insert multiple commands"},
      {"SELECT 1 AS one;" + copy_to_program + ";", false, "cannot insert multiple commands"},
      {"WITH gone AS (DELETE FROM words RETURNING *) SELECT * FROM gone", false, "data-modifying"},
      {"SELECT * INTO words_copy FROM words", false, "INTO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const auto args = export_args(kServer, new_uuid_v4(), folder_.file("x.csv"), "csv", {{"sql", c.sql}});
    std::string error;
    if (c.refused_before_sending) {
      error = core_.rejected("db_export_rows", args);
    } else {
      auto reply = core_.ok("db_export_rows", args);
      EXPECT_EQ(reply["status"], "error");
      error = reply["error"].get<std::string>();
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  EXPECT_FALSE(std::filesystem::exists(mark));
  EXPECT_EQ(database_->sql("SELECT count(*) FROM words")[0], "10");
  EXPECT_EQ(database_->sql("SELECT to_regclass('words_copy') IS NULL")[0], "t");
  EXPECT_EQ(folder_.names(), std::vector<std::string>{});

  // Queries in each of their forms are exported, every row.
  const std::vector<std::pair<std::string, int>> queries = {
      {"TABLE words", 10},
      {"VALUES (1), (2);", 2},
      {"/* a /* nested */ comment */ ((SELECT id FROM words)) UNION ALL (SELECT 0)", 11},
      {"with few as (select id from words where id < 4) select * from few", 3},
  };
  for (const auto& [sql, rows] : queries) {
    SCOPED_TRACE(sql);
    auto reply = export_over(folder_.file("rows.csv"), "csv", {{"sql", sql}});
    EXPECT_EQ(reply["status"], "completed") << reply.dump();
    EXPECT_EQ(reply["rowCount"], rows);
  }
}

// CSV texts that a spreadsheet would run as formulas are written as texts (a leading
// apostrophe), names included; numbers stay numbers, whether of a numeric column or a text
// that is one plain number. formulaSafe false writes them as stored.
TEST_F(ExportTest, CsvFormulasAreWrittenAsTexts) {
  const std::string sql =
      "SELECT '=1+1' AS \"=HYPERLINK(1)\", '+cmd' AS plus, '-2+3' AS minus, '@SUM(A1)' AS at, e'\\tx' AS tab, "
      "e'\\rx' AS cr, '-' AS dash, '-1e' AS cut, '-5' AS text_number, '+.5' AS point, -5 AS int, -1.5 AS num, "
      "'-Infinity'::float8 AS inf, 'a=b' AS inside, '' AS empty, NULL AS null";
  const std::string safe_header = "'=HYPERLINK(1),plus,minus,at,tab,cr,dash,cut,text_number,point,int,num,inf,inside,empty,null\r\n";
  const std::string safe_row = "'=1+1,'+cmd,'-2+3,'@SUM(A1),'\tx,\"'\rx\",'-,'-1e,-5,+.5,-5,-1.5,-Infinity,a=b,\"\",\r\n";
  const auto safe = folder_.file("safe.csv");
  EXPECT_EQ(export_to(safe, "csv", {{"sql", sql}})["status"], "completed");
  EXPECT_EQ(read_file(safe), safe_header + safe_row);

  const auto stored = folder_.file("stored.csv");
  auto args = export_args(kServer, new_uuid_v4(), stored, "csv", {{"sql", sql}});
  args["formulaSafe"] = false;
  EXPECT_EQ(core_.ok("db_export_rows", args)["status"], "completed");
  EXPECT_EQ(read_file(stored),
            "=HYPERLINK(1),plus,minus,at,tab,cr,dash,cut,text_number,point,int,num,inf,inside,empty,null\r\n"
            "=1+1,+cmd,-2+3,@SUM(A1),\tx,\"\rx\",-,-1e,-5,+.5,-5,-1.5,-Infinity,a=b,\"\",\r\n");
}

}  // namespace
}  // namespace vantora::test

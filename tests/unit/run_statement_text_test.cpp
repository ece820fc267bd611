// The text of a rolled-back run: its statements as the server's lexer splits them, whatever
// comments and strings hold, and the leading words that are refused.
#include <gtest/gtest.h>

#include "executor/run_statement_text.h"

namespace vantora {
namespace {

using Heads = std::vector<std::string>;

TEST(RunStatementText, StatementsAreSplitOnlyOutsideCommentsStringsAndNames) {
  const std::pair<const char*, Heads> cases[] = {
      {"", {}},
      {" ;; -- only a comment\n ; /* and another */", {}},
      {"select 1", {"SELECT 1"}},
      {"SELECT 1;", {"SELECT 1"}},
      {"SELECT 1; COMMIT", {"SELECT 1", "COMMIT"}},
      {"SELECT ';COMMIT'", {"SELECT '"}},
      {"SELECT 'it''s; x'; end", {"SELECT '", "END"}},
      {"SELECT E'\\'; COMMIT'", {"SELECT '"}},
      {"SELECT $$;COMMIT$$, $q$ $$; $q$", {"SELECT $"}},
      {"SELECT \"a;b\"", {"SELECT \""}},
      {"-- COMMIT\nEXPLAIN ANALYZE SELECT 1", {"EXPLAIN ANALYZE"}},
      {"/* outer /* COMMIT; */ still; */ rollback", {"ROLLBACK"}},
      {"SELECT price$1;COMMIT", {"SELECT PRICE$1", "COMMIT"}},
      {"SELECT 'unclosed; COMMIT", {"SELECT '"}},
  };
  for (const auto& [sql, heads] : cases) EXPECT_EQ(statement_heads(sql), heads) << sql;
}

TEST(RunStatementText, StatementsThatEndOrOutliveTheRunAreRefused) {
  const char* refused[] = {
      "COMMIT", "commit and chain", "END", "ROLLBACK", "rollback to savepoint vantora_rolled_back",
      "ABORT", "PREPARE TRANSACTION 'x'", "COMMIT PREPARED 'x'", "ROLLBACK PREPARED 'x'",
      "RELEASE SAVEPOINT vantora_rolled_back", "release vantora_rolled_back", "SAVEPOINT s",
      "BEGIN", "START TRANSACTION", "/* hidden */ --\n Commit", "FETCH 1 FROM c", "MOVE c",
      "CLOSE c", "PREPARE p AS SELECT 1", "SELECT 1; COMMIT", "UPDATE t SET x = 1; SELECT 1",
  };
  for (const char* sql : refused) EXPECT_NE(rolled_back_run_refusal(sql), "") << sql;
  EXPECT_EQ(rolled_back_run_refusal("COMMIT"),
            "COMMIT cannot run in a rolled-back run: it would end or change the transaction that undoes the run");
  EXPECT_EQ(rolled_back_run_refusal("SELECT 1; COMMIT;"),
            "A rolled-back run takes exactly one statement; this text holds 2");

  const char* taken[] = {
      "", "EXPLAIN (ANALYZE, FORMAT JSON) UPDATE t SET x = 1;", "SELECT 'COMMIT'", "DELETE FROM t",
      "WITH gone AS (DELETE FROM t RETURNING 1) SELECT count(*) FROM gone", "SELECT 1 -- ; COMMIT",
      "CALL p()", "SELECT ending FROM t",
  };
  for (const char* sql : taken) EXPECT_EQ(rolled_back_run_refusal(sql), "") << sql;
}

}  // namespace
}  // namespace vantora

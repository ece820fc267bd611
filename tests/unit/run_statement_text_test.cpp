// The text of a rolled-back run: one statement (as the editor's splitter finds them, whatever
// comments and strings hold), whose first word is not one that is refused.
#include <gtest/gtest.h>

#include "executor/run_statement_text.h"

namespace vantora {
namespace {

TEST(RunStatementText, StatementsThatEndOrOutliveTheRunAreRefused) {
  const char* refused[] = {
      "COMMIT", "commit and chain", "END", "ROLLBACK", "rollback to savepoint vantora_rolled_back",
      "ABORT", "PREPARE TRANSACTION 'x'", "COMMIT PREPARED 'x'", "ROLLBACK PREPARED 'x'",
      "RELEASE SAVEPOINT vantora_rolled_back", "release vantora_rolled_back", "SAVEPOINT s",
      "BEGIN", "START TRANSACTION", "/* hidden */ --\n Commit", "FETCH 1 FROM c", "MOVE c",
      "CLOSE c", "PREPARE p AS SELECT 1", "SELECT 1; COMMIT", "UPDATE t SET x = 1; SELECT 1",
      "SELECT 'it''s; x'; end", "/* outer /* COMMIT; */ still; */ rollback", "SELECT price$1;COMMIT",
  };
  for (const char* sql : refused) EXPECT_NE(rolled_back_run_refusal(sql), "") << sql;
  EXPECT_EQ(rolled_back_run_refusal("COMMIT"),
            "COMMIT cannot run in a rolled-back run: it would end or change the transaction that undoes the run");
  EXPECT_EQ(rolled_back_run_refusal("SELECT 1; COMMIT;"),
            "A rolled-back run takes exactly one statement; this text holds 2");

  const char* taken[] = {
      "", "EXPLAIN (ANALYZE, FORMAT JSON) UPDATE t SET x = 1;", "SELECT 'COMMIT'", "DELETE FROM t",
      "WITH gone AS (DELETE FROM t RETURNING 1) SELECT count(*) FROM gone", "SELECT 1 -- ; COMMIT",
      "CALL p()", "SELECT ending FROM t", " ;; -- only a comment\n ; /* and another */",
      "SELECT E'\\'; COMMIT'", "SELECT $$;COMMIT$$, $q$ $$; $q$", "SELECT \"a;b\"; ", "SELECT 'unclosed; COMMIT",
      "-- COMMIT\nEXPLAIN ANALYZE SELECT 1", "(SELECT 1)",
  };
  for (const char* sql : taken) EXPECT_EQ(rolled_back_run_refusal(sql), "") << sql;
}

}  // namespace
}  // namespace vantora

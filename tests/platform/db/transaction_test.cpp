#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "platform/db/connection.h"
#include "platform/db/db_fixture.h"

namespace riapri::platform::db {
namespace {

class TransactionTest : public testing::DbFixture {
 protected:
  void SetUp() override {
    make_archive("a.mdb", "CREATE TABLE S(id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);");
    c_.open(connection_string("a.mdb"));
  }
  void add(const char* v) { c_.execute("insert into S(v) values (?)", {Variant(v)}); }
  std::string saved() { return scalar("a.mdb", "select group_concat(v) from S order by id"); }

  Connection c_{paths_};
};

TEST_F(TransactionTest, CommitKeepsTheWorkAndDestructionUndoesIt) {
  {
    Transaction t(c_);
    add("kept");
    t.commit();
    EXPECT_FALSE(c_.in_transaction());
  }
  {
    Transaction t(c_);
    add("undone");
  }
  EXPECT_FALSE(c_.in_transaction());
  // A failure unwinding through the scope undoes it the same way.
  EXPECT_THROW(
      {
        Transaction t(c_);
        add("thrown");
        throw std::runtime_error("failure");
      },
      std::runtime_error);
  EXPECT_FALSE(c_.in_transaction());
  EXPECT_EQ(saved(), "kept");
}

TEST_F(TransactionTest, ANestedGuardRolledBackKeepsTheOuterWork) {
  Transaction outer(c_);
  add("outer");
  {
    Transaction inner(c_);
    add("inner undone");
    EXPECT_EQ(c_.transaction_depth(), 2);
  }
  EXPECT_EQ(c_.transaction_depth(), 1);
  {
    Transaction inner(c_);
    add("inner kept");
    inner.commit();
  }
  EXPECT_EQ(saved(), "<null>");  // nothing committed yet
  outer.commit();
  EXPECT_EQ(saved(), "outer,inner kept");
}

TEST_F(TransactionTest, ALevelEndedInsideTheScopeLeavesTheCallersLevelAlone) {
  Transaction outer(c_);
  add("outer");
  {
    Transaction inner(c_);
    add("inner");
    c_.rollback_trans();  // the inner level, ended by hand
  }
  // The guard found its level gone and did not take the caller's with it.
  ASSERT_TRUE(c_.in_transaction());
  outer.commit();
  EXPECT_EQ(saved(), "outer");
}

TEST_F(TransactionTest, ALevelLeftOpenInsideTheScopeGoesWithIt) {
  Transaction outer(c_);
  add("outer");
  {
    Transaction inner(c_);
    c_.begin_trans();  // never ended by whoever opened it
    add("leaked");
  }
  EXPECT_EQ(c_.transaction_depth(), 1);
  outer.commit();
  EXPECT_EQ(saved(), "outer");
}

// SQLite may end the whole transaction on its own (a full disk, an I/O
// error); here a statement does it. The guards then find nothing to roll back
// and the connection is usable again.
TEST_F(TransactionTest, ATransactionTheEngineEndedLeavesTheConnectionUsable) {
  {
    Transaction outer(c_);
    add("lost");
    Transaction inner(c_);
    add("lost too");
    c_.execute("rollback");
  }
  EXPECT_FALSE(c_.in_transaction());
  EXPECT_EQ(c_.transaction_depth(), 0);
  Transaction t(c_);
  add("kept");
  t.commit();
  EXPECT_EQ(saved(), "kept");
}

TEST_F(TransactionTest, AClosedConnectionIsNotTouched) {
  std::optional<Transaction> t;
  t.emplace(c_);
  add("gone");
  c_.close();  // rolls back
  EXPECT_NO_THROW(t.reset());
  EXPECT_EQ(saved(), "<null>");
}

}  // namespace
}  // namespace riapri::platform::db

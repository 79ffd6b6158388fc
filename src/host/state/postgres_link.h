// Connections to the PostgreSQL database that several hosts share for sessions and application
// values. A PostgresLink is one connection, made when first used and made again after the server
// went away; a PostgresPool lends links to pages and takes them back. A server that cannot be
// reached raises StoreUnavailable, a statement the server refuses raises Error. A link belongs to
// one thread at a time; the pool is shared by all.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/state/session_store.h"

struct pg_conn;
struct pg_result;

namespace mirelda::host {

// One value for a statement's placeholder: text, or bytes sent as they are.
struct StatementValue {
  std::string data;
  bool binary = false;
};

class StatementResult {
 public:
  explicit StatementResult(pg_result* result) : result_(result) {}
  int rows() const;
  // The rows an UPDATE, INSERT or DELETE touched.
  int affected() const;
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;
  int64_t Integer(int row, int column) const;
  // A bytea column, decoded from the server's text form.
  std::string Bytes(int row, int column) const;

 private:
  struct Clear {
    void operator()(pg_result* result) const noexcept;
  };
  std::unique_ptr<pg_result, Clear> result_;
};

// The server waited for a lock longer than the statement's lock_timeout.
class LockNotAvailable : public Error {
 public:
  explicit LockNotAvailable(std::string why) : Error(errc::kUnspecified, std::move(why)) {}
};

class PostgresLink {
 public:
  // url is a libpq connection URL ("postgresql://user:password@host:port/db").
  explicit PostgresLink(std::string url);
  ~PostgresLink();
  PostgresLink(const PostgresLink&) = delete;
  PostgresLink& operator=(const PostgresLink&) = delete;

  // Runs one statement, prepared on the connection the first time it comes. A link that has been
  // idle and finds the server gone (restarted) connects again and runs the statement once more,
  // unless retry is false: a statement that depends on what the old connection held (a lock) must
  // not quietly run on a new one.
  StatementResult Run(std::string_view sql, const std::vector<StatementValue>& values = {},
                      bool retry = true);
  // Runs statements without placeholders, several separated by ';'.
  void RunScript(std::string_view sql);
  // True after a failure that left the connection unusable.
  bool broken() const;

 private:
  void Connect();
  StatementResult Once(std::string_view sql, const std::vector<StatementValue>& values);
  [[noreturn]] void Fail(pg_result* result);

  std::string url_;
  pg_conn* conn_ = nullptr;
  // The statements prepared on conn_, by text: each page runs the same few, so the server
  // parses and plans each once per connection.
  std::unordered_map<std::string, std::string> prepared_;
};

class PostgresPool {
 public:
  // The tables are made on first use, by whichever host comes first.
  explicit PostgresPool(std::string url) : url_(std::move(url)) {}

  class Lease {
   public:
    Lease(PostgresPool& pool, std::unique_ptr<PostgresLink> link)
        : pool_(&pool), link_(std::move(link)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = default;
    ~Lease();
    PostgresLink* operator->() { return link_.get(); }
    PostgresLink& operator*() { return *link_; }

   private:
    PostgresPool* pool_;
    std::unique_ptr<PostgresLink> link_;
  };

  // A link of its own for the caller until the lease ends; the tables exist by then.
  Lease Take();

 private:
  void Give(std::unique_ptr<PostgresLink> link);
  void MakeTables(PostgresLink& link);

  std::string url_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<PostgresLink>> idle_;
  bool tables_made_ = false;  // under mutex_
};

}  // namespace mirelda::host

// The server named on the command line: `vantora [postgresql://user@host:port/db?sslmode=...]`
// (a libpq URI or keyword/value string), or, without one, the PG* environment as psql reads it
// (PGHOST, PGPORT, PGUSER, PGDATABASE, PGSSLMODE). Settings the URI leaves out come from the
// environment and then libpq's defaults. The page registers the server if none has these
// settings and connects it; libpq itself finds the password (PGPASSWORD, ~/.pgpass).
//
// A URI may name an SSH bastion with a setting of this application's own, taken out before
// libpq reads the URI: `postgresql://user@dbhost/db?ssh=sshuser@bastion:22` (port 22 when left
// out; an IPv6 bastion in brackets). The server's host is then as the bastion sees it, and the
// bastion is logged in to with the SSH agent.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vantora::shell {

struct LaunchSsh {
  std::string host;
  int port = 22;
  std::string username;
};

struct LaunchServer {
  std::string host;
  int port = 5432;
  std::string username;
  std::string database;
  std::string ssl_mode;  // disable, prefer, require, verify-ca or verify-full
  bool password_ignored = false;  // the URI held a password, which is never used from there
  std::optional<LaunchSsh> ssh;   // the URI's `ssh` setting
};

struct LaunchServerResult {
  std::optional<LaunchServer> server;  // none named (no URI, no PG* settings) when absent
  std::string error;                   // a URI that cannot be used; the server is then absent
};

// `uri` is the command line's connection argument, if any. Reads the environment through libpq.
LaunchServerResult launch_server_from(const std::optional<std::string>& uri);

// The JSON object the page reads: {"host","port","username","database","sslMode"}.
std::string launch_server_json(const LaunchServer& server);

}  // namespace vantora::shell

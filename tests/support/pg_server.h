// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A throwaway PostgreSQL server for tests: Debian's PostgreSQL 15 initialised
// into a temporary folder, run as an unprivileged user (postgres when the
// tests run as root), listening only on a Unix socket in that folder, with
// password (scram-sha-256) login.  The tests start and stop it themselves,
// also in the middle of a test; a guardian process stops it and removes the
// folder when the test process ends in any way, a crash included.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace pgtest {

class PgServer {
public:
    // Initialises the cluster and starts the server; Ok() says whether it
    // runs, Error() why not.
    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    bool Ok() const { return running_; }
    const std::string& Error() const { return error_; }

    // Stops the server (fast shutdown) and starts it again on the same
    // data: its clients see it down in between.
    void Stop();
    bool Start();
    bool Running() const { return running_; }

    // The folder of the socket, the port that names it.
    const std::string& SocketDir() const { return dir_; }
    int Port() const { return 5432; }
    static const char* SuperUser() { return "postgres"; }
    const std::string& SuperPassword() const { return password_; }

    // A libpq connection string (key=value form) to `database` as `user`;
    // an empty password leaves it out.
    std::string Connection(const std::string& database, const std::string& user, const std::string& password) const;
    // The same as the superuser.
    std::string SuperConnection(const std::string& database = "postgres") const;

    // Runs statements as the superuser in `database`; false and Error() on
    // failure.  Parameters are bound ($1, $2, ...).
    bool Exec(const std::string& sql, const std::vector<std::string>& params = {}, const std::string& database = "postgres");
    // The rows of a query, every value as text ("" for NULL).
    std::vector<std::vector<std::string>> Rows(const std::string& sql, const std::vector<std::string>& params = {},
                                               const std::string& database = "postgres");
    // Creates a fresh database for one test (dropped first if it exists).
    bool CreateDatabase(const std::string& database);
    // Ends the server processes of every connection of `user`.
    void TerminateConnectionsOf(const std::string& user, const std::string& database);
    // The server processes of `user` in `database` whose wait event is
    // `waitEvent` ("PgSleep": inside pg_sleep()), by process id.
    std::vector<int> BackendsWaiting(const std::string& user, const std::string& database, const std::string& waitEvent);

private:
    bool RunAsServerUser(const std::vector<std::string>& argv, const std::string& log);
    void TellGuardian(int pid);

    std::string dir_;
    std::string password_;
    std::string error_;
    bool running_ = false;
    int pid_ = 0;
    int guardian_ = 0;
    int guardianPipe_ = -1;
    unsigned uid_ = 0;
    unsigned gid_ = 0;
};

// The one server of a test program, started on first use and stopped at its
// end.
PgServer& SharedServer();

// A TCP port on 127.0.0.1 that drops every connection attempt: its listening
// socket never accepts, and once its backlog is full the system drops the
// new handshakes, so a client waits for its own timeout (no root needed).
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int Port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};

// A server on 127.0.0.1 that stalls, on a thread of its own: it accepts
// every connection and then, as `Accepting`, never answers, or, as
// `AfterStartUp`, answers libpq's start-up (no TLS, no password, the
// parameters a PostgreSQL 15 reports, ready for a query) and then never
// answers again, as a backend that hangs.  Reads what comes, so the client
// never blocks on sending.
class StalledServer {
public:
    enum class Mode { Accepting, AfterStartUp };
    explicit StalledServer(Mode mode);
    ~StalledServer();
    StalledServer(const StalledServer&) = delete;
    StalledServer& operator=(const StalledServer&) = delete;
    int Port() const { return port_; }
    // Connections accepted so far.
    int Accepted() const;

private:
    void Serve();
    Mode mode_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

}  // namespace pgtest

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/pg_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

namespace pgtest {

namespace {

// Runs a private PostgreSQL server in a temporary folder, reached over a Unix socket, and imitates
// unresponsive servers on loopback ports. The constructor makes the folder, forks a guardian
// process, runs initdb and starts the server; a step that fails leaves its text in error_ and ends
// the set-up there. The server's process id goes to the guardian through a pipe, so that it can
// clean up if the test process dies. Rows() and Exec() open a superuser connection for each call,
// so no session state carries over between them.
const std::string kBin = "/usr/lib/postgresql/15/bin/";

// Quotes a value for a libpq connection string, where backslash and single quote are escaped by a
// backslash: o'k becomes 'o\'k'. An empty value becomes '', which keeps the string well formed.
std::string Quote(const std::string& value) {
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// The server's notices ("... does not exist, skipping") are no test output.
PGconn* Connect(const std::string& conninfo) {
    // libpq hands back a connection object even when connecting failed, so callers check PQstatus
    // and release the object in either case.
    PGconn* conn = PQconnectdb(conninfo.c_str());
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    return conn;
}

// Polls instead of blocking, so that the bound holds. A negative result of waitpid counts as
// exited too, as there is then no such child left to wait for.
bool WaitExited(int pid, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        const int done = waitpid(pid, &status, WNOHANG);
        if (done == pid || done < 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

PgServer::PgServer() {
    uid_ = getuid();
    gid_ = getgid();
    if (uid_ == 0) {
        // The server refuses to run as root.
        const passwd* user = getpwnam("postgres");
        if (!user) user = getpwnam("nobody");
        if (!user) {
            error_ = "no unprivileged user (postgres or nobody) to run the server";
            return;
        }
        uid_ = user->pw_uid;
        gid_ = user->pw_gid;
    }
    // mkdtemp replaces the X characters in place, so this must be a writable array. The guardian
    // later deletes the folder under this same name.
    char folder[] = "/tmp/school-quiz-pg-XXXXXX";
    if (!mkdtemp(folder)) {
        error_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    dir_ = folder;
    // The server's user must own the folder, since initdb creates the data directory in it under
    // that user.
    if (chown(dir_.c_str(), uid_, gid_) != 0 || chmod(dir_.c_str(), 0700) != 0) {
        error_ = std::string("chown: ") + std::strerror(errno);
        return;
    }

    // The guardian outlives nothing: when this process ends, its end of the
    // pipe closes, and the guardian stops the last server and removes the folder.
    int fds[2];
    // With O_CLOEXEC the programs started later do not inherit the write end. A server holding it
    // open would keep the guardian from ever seeing the end of the pipe.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe";
        return;
    }
    guardian_ = fork();
    if (guardian_ == 0) {
        // The child's own copy of the write end has to go as well, or its read below would never
        // reach end of file.
        close(fds[1]);
        int server = 0, value = 0;
        while (read(fds[0], &value, sizeof value) == sizeof value) server = value;
        // The last number received counts: after 300, 0, 310 the server to stop is 310. A final 0
        // means that none is running and only the folder is left to remove.
        if (server > 0) {
            // SIGQUIT asks PostgreSQL for an immediate shutdown, which lets the main process end
            // its children. SIGKILL follows a second later in case it is still there.
            kill(server, SIGQUIT);
            sleep(1);
            kill(server, SIGKILL);
        }
        execl("/bin/rm", "rm", "-rf", folder, static_cast<char*>(nullptr));
        // Reached only if exec failed. _exit keeps the child from running the exit handlers it
        // copied from the test process.
        _exit(0);
    }
    close(fds[0]);
    guardianPipe_ = fds[1];

    std::random_device random;
    password_ = "pw" + std::to_string(random()) + std::to_string(random());
    const std::string pwfile = dir_ + "/pw";
    {
        // The inner block closes the stream, so the password is on file before initdb reads it.
        std::ofstream out(pwfile);
        out << password_ << "\n";
    }
    if (chown(pwfile.c_str(), uid_, gid_) != 0) {
        error_ = "chown pwfile";
        return;
    }
    // --no-sync saves time on a cluster that is thrown away after the tests.
    if (!RunAsServerUser({kBin + "initdb", "-D", dir_ + "/data", "-U", SuperUser(), "--auth=scram-sha-256",
                          "--pwfile=" + pwfile, "-E", "UTF8", "--no-locale", "--no-sync"},
                         dir_ + "/initdb.log")) {
        error_ = "initdb failed, see " + dir_ + "/initdb.log";
        return;
    }
    std::filesystem::remove(pwfile);
    Start();
}

// The order matters: the server stops first, then closing the pipe lets the guardian leave its
// read loop and delete the folder. The wait at the end gives that removal up to ten seconds to
// finish.
PgServer::~PgServer() {
    Stop();
    if (guardianPipe_ >= 0) {
        TellGuardian(0);
        close(guardianPipe_);
    }
    if (guardian_ > 0) WaitExited(guardian_, std::chrono::seconds(10));
}

// One int per message, the size the guardian reads at a time. Zero withdraws the last process id,
// so that an id since reused by the system is not signalled.
void PgServer::TellGuardian(int pid) {
    if (guardianPipe_ >= 0) (void)!write(guardianPipe_, &pid, sizeof pid);
}

// Runs a program and waits for it, except for the postgres binary, which is recorded in pid_ and
// left running. True therefore means exit status 0 for initdb, but only a successful fork for the
// server.
bool PgServer::RunAsServerUser(const std::vector<std::string>& argv, const std::string& log) {
    std::vector<char*> args;
    // execv wants pointers to writable strings, so the arguments point into a copy. It is built
    // before the fork and must not change afterwards, as that could move the text.
    std::vector<std::string> copy = argv;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int pid = fork();
    if (pid == 0) {
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        // The groups and the group id are given up before the user id, because after setuid the
        // process no longer has the right to change them.
        if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) _exit(126);
        execv(args[0], args.data());
        _exit(127);
    }
    if (out >= 0) close(out);
    if (pid < 0) return false;
    if (argv[0] == kBin + "postgres") {
        pid_ = pid;
        TellGuardian(pid);
        return true;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Also brings a stopped server back on the same data, port and password. It returns true at once
// while the server is running, and false if the constructor never got a folder.
bool PgServer::Start() {
    if (running_ || dir_.empty()) return running_;
    // The empty listen_addresses turns TCP off, so the server is reachable only through the socket
    // in dir_. fsync=off trades durability in a system crash for speed, which disposable data
    // allows.
    if (!RunAsServerUser({kBin + "postgres", "-D", dir_ + "/data", "-k", dir_, "-p", std::to_string(Port()), "-c",
                          "listen_addresses=", "-c", "max_connections=100", "-c", "fsync=off", "-c", "shared_buffers=16MB",
                          "-c", "unix_socket_permissions=0777"},
                         dir_ + "/server.log")) {
        error_ = "cannot start postgres";
        return false;
    }
    const std::string ping = Connection("postgres", SuperUser(), password_) + " connect_timeout=2";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        // A server that is still starting up refuses connections and does not give PQPING_OK, so
        // the loop goes on until it accepts them.
        if (PQping(ping.c_str()) == PQPING_OK) {
            running_ = true;
            return true;
        }
        int status = 0;
        // A server that has already exited, say over a bad option, ends the wait now instead of
        // after the full 60 s.
        if (waitpid(pid_, &status, WNOHANG) == pid_) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    error_ = "the server did not start, see " + dir_ + "/server.log";
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        WaitExited(pid_, std::chrono::seconds(10));
        pid_ = 0;
    }
    return false;
}

void PgServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);  // fast shutdown: sessions end, the data stays
    // An open session could delay the shutdown, so after 30 s the process is killed. pid_ and
    // running_ are then cleared, which lets Start() run again.
    if (!WaitExited(pid_, std::chrono::seconds(30))) {
        kill(pid_, SIGKILL);
        WaitExited(pid_, std::chrono::seconds(10));
    }
    pid_ = 0;
    running_ = false;
    TellGuardian(0);
}

std::string PgServer::Connection(const std::string& database, const std::string& user, const std::string& password) const {
    // libpq takes a host that begins with a slash as the folder of a Unix socket, and the port
    // then selects the socket file in it.
    std::string conninfo = "host=" + Quote(dir_) + " port=" + std::to_string(Port()) + " dbname=" + Quote(database) +
                           " user=" + Quote(user);
    if (!password.empty()) conninfo += " password=" + Quote(password);
    return conninfo;
}

std::string PgServer::SuperConnection(const std::string& database) const {
    return Connection(database, SuperUser(), password_);
}

// Runs one statement and returns its values as text, with NULL read as an empty string. A failed
// connection gives no rows and a failed statement the single row "ERROR", so callers must tell
// these from real data; error_ has the reason in both cases.
std::vector<std::vector<std::string>> PgServer::Rows(const std::string& sql, const std::vector<std::string>& params,
                                                     const std::string& database) {
    std::vector<std::vector<std::string>> rows;
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(Connect(SuperConnection(database)), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        error_ = PQerrorMessage(conn.get());
        return rows;
    }
    std::vector<const char*> values;
    // The pointers refer to the strings in `params`, which outlive the query.
    for (const auto& p : params) values.push_back(p.c_str());
    // Without given types the server infers those of the parameters from the statement. The final
    // 0 asks for text results.
    std::unique_ptr<PGresult, decltype(&PQclear)> result(
        PQexecParams(conn.get(), sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0), &PQclear);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        error_ = PQerrorMessage(conn.get());
        rows.push_back({"ERROR"});
        return rows;
    }
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < PQnfields(result.get()); ++c) row.emplace_back(PQgetvalue(result.get(), r, c));
        rows.push_back(std::move(row));
    }
    return rows;
}

bool PgServer::Exec(const std::string& sql, const std::vector<std::string>& params, const std::string& database) {
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(Connect(SuperConnection(database)), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        error_ = PQerrorMessage(conn.get());
        return false;
    }
    std::unique_ptr<PGresult, decltype(&PQclear)> result(nullptr, &PQclear);
    // PQexecParams accepts just one statement, so scripts of several must come without parameters.
    // PQexec runs such a script as one transaction unless it holds its own transaction commands,
    // so an error undoes the statements before it.
    if (params.empty()) {
        result.reset(PQexec(conn.get(), sql.c_str()));  // several statements allowed
    } else {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        result.reset(PQexecParams(conn.get(), sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    }
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        error_ = PQerrorMessage(conn.get());
        return false;
    }
    return true;
}

bool PgServer::CreateDatabase(const std::string& database) {
    std::string quoted = "\"";
    // Inside a quoted SQL identifier a double quote is doubled: a"b becomes "a""b".
    for (char c : database) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    // Two calls, because PostgreSQL refuses DROP DATABASE and CREATE DATABASE inside the
    // transaction that a joint script would form. FORCE ends sessions still open on the old
    // database.
    return Exec("DROP DATABASE IF EXISTS " + quoted + " WITH (FORCE)") && Exec("CREATE DATABASE " + quoted);
}

void PgServer::TerminateConnectionsOf(const std::string& user, const std::string& database) {
    // This only signals the backends; they may still be visible for a moment after the call
    // returns.
    Rows("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1 AND datname = $2", {user, database});
}

SilentPort::SilentPort() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at zero, so the system picks a free one and getsockname reads it back. The
    // backlog of 0 keeps the queue as short as the system allows.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    // Fill the backlog: the handshakes that complete take its places; the
    // next ones get no answer.
    for (int i = 0; i < 8; ++i) {
        // Non-blocking, because connect would otherwise hang here as soon as the backlog is full.
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers_.push_back(filler);
    }
    // Gives the handshakes under way time to take their places before a test connects.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

SilentPort::~SilentPort() {
    for (int filler : fillers_) close(filler);
    if (listener_ >= 0) close(listener_);
}

std::vector<int> PgServer::BackendsWaiting(const std::string& user, const std::string& database, const std::string& waitEvent) {
    std::vector<int> pids;
    // The "ERROR" row of a failed query is left out below, as std::stoi would throw on it. A
    // failed query thus looks like no waiting backend.
    for (const auto& row : Rows("SELECT pid FROM pg_stat_activity WHERE usename = $1 AND datname = $2 AND wait_event = $3",
                                {user, database, waitEvent}))
        if (!row.empty() && row[0] != "ERROR") pids.push_back(std::stoi(row[0]));
    return pids;
}

namespace {

// Writes the highest byte first, as the protocol wants: 4242 becomes the bytes 00 00 10 92.
void Put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((value >> shift) & 0xff);
}

// The length counts itself but not the type byte, so type Z with the body "I" carries the length
// 5.
std::string Message(char type, const std::string& body) {
    std::string out(1, type);
    Put32(out, std::uint32_t(body.size() + 4));
    return out + body;
}

// What a PostgreSQL 15 sends after a start-up packet when no password is
// asked: authentication done, its parameters, its key, ready for a query.
std::string StartUpAnswer() {
    // The explicit length is needed, since a string built from the bare literal would end at its
    // first zero byte and be empty.
    std::string out = Message('R', std::string("\0\0\0\0", 4));
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"server_version", "15.18"},
                                                                                      {"server_encoding", "UTF8"},
                                                                                      {"client_encoding", "UTF8"},
                                                                                      {"DateStyle", "ISO, MDY"},
                                                                                      {"integer_datetimes", "on"},
                                                                                      {"standard_conforming_strings", "on"},
                                                                                      {"TimeZone", "UTC"}})
        out += Message('S', name + std::string(1, '\0') + value + std::string(1, '\0'));
    std::string key;
    // The K message holds a process id and a key for cancel requests. Serve() compares neither
    // with anything.
    Put32(key, 4242);
    Put32(key, 1234567);
    out += Message('K', key);
    out += Message('Z', "I");
    return out;
}

}  // namespace

StalledServer::StalledServer(Mode mode) : mode_(mode) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (pipe2(wake_, O_CLOEXEC) != 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    // Started last, when the port and the descriptors that Serve() uses are set. If the set-up
    // failed there is no thread, which the destructor allows for.
    thread_ = std::thread([this] { Serve(); });
}

StalledServer::~StalledServer() {
    // The byte wakes the poll in Serve(), which has no timeout. The thread is joined before the
    // descriptors are closed, as it uses them until it ends.
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) close(fd);
}

int StalledServer::Accepted() const { return accepted_.load(); }

void StalledServer::Serve() {
    struct Client {
        int fd;
        std::string in;
        bool started = false;
    };
    std::vector<Client> clients;
    for (;;) {
        // Rebuilt in each round: the wake pipe is entry 0, the listener entry 1 and client k entry
        // k + 2. The index arithmetic below relies on this order.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
        // A failed poll, for example one interrupted by a signal, is simply repeated.
        if (poll(fds.data(), nfds_t(fds.size()), -1) < 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // A client added now has no entry in `fds` yet. The loop below is bounded by
                // `fds`, so it is first looked at in the next round.
                clients.push_back({fd, {}, false});
                ++accepted_;
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Client& c = clients[i - 2];
            char buffer[4096];
            const ssize_t n = read(c.fd, buffer, sizeof buffer);
            if (n <= 0) continue;  // kept open: the client gives up by itself
            // The bytes have been read and are dropped. An accepting server never answers at all,
            // and a started one leaves every query without a reply.
            if (mode_ == Mode::Accepting || c.started) continue;
            c.in.append(buffer, std::size_t(n));
            // Packets of the start-up: a length, then a code or a version.
            while (!c.started && c.in.size() >= 8) {
                // The casts to unsigned char prevent sign extension of bytes from 0x80 up. The
                // bytes 00 00 00 08 give 8, a packet with nothing after its code.
                const std::uint32_t size = std::uint32_t((unsigned char)c.in[0]) << 24 |
                                           std::uint32_t((unsigned char)c.in[1]) << 16 |
                                           std::uint32_t((unsigned char)c.in[2]) << 8 | (unsigned char)c.in[3];
                // The rest of the packet is still on its way; what has arrived stays in c.in until
                // a later read completes it.
                if (c.in.size() < size) break;
                const std::uint32_t code = std::uint32_t((unsigned char)c.in[4]) << 24 |
                                           std::uint32_t((unsigned char)c.in[5]) << 16 |
                                           std::uint32_t((unsigned char)c.in[6]) << 8 | (unsigned char)c.in[7];
                // Only this packet is removed, so a following one that came in the same read is
                // handled by the next turn of the loop.
                c.in.erase(0, size);
                if (code == 80877103 || code == 80877104) {  // TLS or GSSAPI asked for: no
                    (void)!write(c.fd, "N", 1);
                } else {
                    // Any other code is taken as a start-up packet, whatever version it names.
                    // After the N above, the client may send this packet on the same connection.
                    const std::string answer = StartUpAnswer();
                    (void)!write(c.fd, answer.data(), answer.size());
                    c.started = true;
                }
            }
        }
    }
    for (const Client& c : clients) close(c.fd);
}

// Built at the first call and destroyed at normal process exit, so the cost of initdb is paid
// once. Databases created by one test remain visible to those after it in the same process.
PgServer& SharedServer() {
    static PgServer server;
    return server;
}

}  // namespace pgtest

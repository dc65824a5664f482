// SPDX-License-Identifier: GPL-3.0-or-later
// A stalled PostgreSQL server for the tests written as scripts: prints its
// port on a line of its own and serves until it is killed.
//   pg-stalled-server accepting|after-start-up

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tests/support/pg_server.h"

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "accepting") && std::strcmp(argv[1], "after-start-up"))) {
        std::fprintf(stderr, "usage: pg-stalled-server accepting|after-start-up\n");
        return 2;
    }
    pgtest::StalledServer server(std::strcmp(argv[1], "accepting") ? pgtest::StalledServer::Mode::AfterStartUp
                                                                   : pgtest::StalledServer::Mode::Accepting);
    if (server.Port() == 0) return 1;
    std::printf("%d\n", server.Port());
    std::fflush(stdout);
    for (;;) pause();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/sync_watch.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <mutex>

namespace syncwatch {

namespace {

// Guards the record, the held part and the count, which syncing threads and the test share.
std::mutex gMutex;
std::condition_variable gReleased;
std::vector<Sync> gSyncs;
std::string gHeldPart;
int gHeld = 0;

// Asks /proc for the path behind the descriptor; empty when the link cannot be read.
std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t size = ::readlink(link, path, sizeof path - 1);
    return size > 0 ? std::string(path, std::size_t(size)) : std::string();
}

void Seen(int fd) {
    // On Linux the main thread's id equals the process id.
    const bool windowThread = ::syscall(SYS_gettid) == ::getpid();
    const std::string file = PathOf(fd);
    std::unique_lock<std::mutex> lock(gMutex);
    gSyncs.push_back({file, windowThread});
    if (windowThread || gHeldPart.empty() || file.find(gHeldPart) == std::string::npos) return;
    ++gHeld;
    // Waiting gives up gMutex, so other syncs are still recorded and Release() can get in. Only an
    // empty part ends the wait early: a second Hold() with another part frees nobody.
    gReleased.wait_for(lock, std::chrono::seconds(20), [] { return gHeldPart.empty(); });
    --gHeld;
}

}  // namespace

void Clear() {
    std::lock_guard<std::mutex> lock(gMutex);
    gSyncs.clear();
}

std::vector<Sync> Syncs() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gSyncs;
}

std::vector<Sync> SyncsOf(const std::string& part) {
    std::vector<Sync> found;
    for (const Sync& sync : Syncs())
        if (sync.file.find(part) != std::string::npos) found.push_back(sync);
    return found;
}

void Hold(const std::string& part) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHeldPart = part;
}

void Release() {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gHeldPart.clear();
    }
    gReleased.notify_all();
}

int Held() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gHeld;
}

}  // namespace syncwatch

// The process's own fsync and fdatasync: seen, then done by the kernel.
extern "C" int fsync(int fd) {
    // Recorded before the kernel call, so a listed sync may still be waiting or may fail.
    syncwatch::Seen(fd);
    // The raw system call, since fsync() by name would come back here.
    return int(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    syncwatch::Seen(fd);
    return int(::syscall(SYS_fdatasync, fd));
}

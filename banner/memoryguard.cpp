/*
 * Polls the memory of the page's renderer on a timer and kills it once it passes the budget. Each
 * check first follows the page's current renderer, then adds that process's own bytes to this
 * process's growth since the guard was built. The kill goes through a pidfd, which the guard owns
 * and closes.
 */
#include "memoryguard.h"

#include <QWebEnginePage>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

namespace banner {
namespace {

int openPidfd(qint64 pid) { return int(syscall(SYS_pidfd_open, pid_t(pid), 0)); }

bool killByPidfd(int pidfd) { return syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0; }

} // namespace

std::int64_t ownBytesOf(std::int64_t pid) {
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%lld/status", static_cast<long long>(pid));
    FILE *status = std::fopen(path, "re");
    if (!status)
        return -1;
    std::int64_t kilobytes = 0;
    char line[128];
    while (std::fgets(line, sizeof line, status)) {
        long long value = 0;
        // The file counts in kB: 2048 anonymous and 512 shared give 2560 * 1024 = 2621440 bytes.
        if (std::sscanf(line, "RssAnon: %lld", &value) == 1 || std::sscanf(line, "RssShmem: %lld", &value) == 1)
            kilobytes += value;
    }
    std::fclose(status);
    return kilobytes * 1024;
}

MemoryGuard::MemoryGuard(QWebEnginePage *page, std::int64_t budgetBytes)
    : QObject(page), page_(page), budget_(budgetBytes), ownAtStart_(ownBytesOf(getpid())) {
    connect(&timer_, &QTimer::timeout, this, &MemoryGuard::check);
    timer_.start(kIntervalMs);
}

MemoryGuard::~MemoryGuard() {
    if (renderer_ >= 0)
        close(renderer_);
}

void MemoryGuard::follow(qint64 pid) {
    if (renderer_ >= 0)
        close(renderer_);
    rendererPid_ = pid;
    renderer_ = pid > 0 ? openPidfd(pid) : -1;
}

void MemoryGuard::check() {
    // Asked each time: Qt 6.4 does not always tell when the renderer changes.
    if (page_->renderProcessPid() != rendererPid_)
        follow(page_->renderProcessPid());
    if (renderer_ < 0)
        return;
    const std::int64_t renderer = ownBytesOf(rendererPid_);
    if (renderer < 0)
        return;
    // Clamped at 0, so that a shrunken program adds nothing to the renderer's allowance. Growth of
    // 15 MB and a renderer of 90 MB make 105 MB, over a budget of 100.
    const std::int64_t grown = std::max<std::int64_t>(0, ownBytesOf(getpid()) - ownAtStart_);
    const std::int64_t held = renderer + grown;
    if (held <= budget_)
        return;
    if (killByPidfd(renderer_)) {
        close(renderer_);
        // rendererPid_ stays as it is, so the killed process is not followed again and overrun is
        // not repeated for it.
        renderer_ = -1;
        emit overrun(held);
    }
}

} // namespace banner

#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>

class QWebEnginePage;

namespace banner {

// Memory a process holds for itself alone (anonymous and shared-memory pages), read from
// /proc; -1 once the process is gone. Pages of files it maps are left out: the program's
// libraries are shared by all its processes and do not grow with a page.
std::int64_t ownBytesOf(std::int64_t pid);

// Holds the banner to a memory budget. The page's renderer, plus what the program itself
// has grown by since the guard started (the page's GPU work runs in the program's own
// process), may not pass it: past it the renderer is killed, and the page with it. With
// 100 MB the program and its children stay well under 400 MB; the check is frequent
// because a page can take hundreds of megabytes a second.
class MemoryGuard : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kBudgetBytes = 100 << 20;
    static constexpr int kIntervalMs = 25;

    MemoryGuard(QWebEnginePage *page, std::int64_t budgetBytes = kBudgetBytes);
    ~MemoryGuard() override;

signals:
    // The renderer was killed for holding `bytes`.
    void overrun(std::int64_t bytes);

private:
    void follow(qint64 pid);
    void check();

    QWebEnginePage *page_;
    QTimer timer_;
    std::int64_t budget_;
    std::int64_t ownAtStart_;
    int renderer_ = -1; // a pidfd: the renderer's pid may be reused once it has ended
    qint64 rendererPid_ = 0;
};

} // namespace banner

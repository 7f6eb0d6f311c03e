#pragma once

#include <QDir>
#include <QFile>

#include <algorithm>
#include <ctime>
#include <limits>

// Processor time of this process and of its children still running (a worker process), in
// ns. Unlike time on the clock, it does not grow while other work has the processor, so a
// busy machine leaves the ratios below as they are.
inline qint64 processorTimeNs() {
    timespec own{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own);
    qint64 total = qint64(own.tv_sec) * 1000000000 + own.tv_nsec;
    for (const QString &thread : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children("/proc/self/task/" + thread + "/children");
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            const QString tasks = "/proc/" + QString::fromLatin1(child.trimmed()) + "/task";
            if (child.trimmed().isEmpty())
                continue;
            for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile schedstat(tasks + "/" + task + "/schedstat"); // first: ns on a processor
                if (schedstat.open(QIODevice::ReadOnly))
                    total += schedstat.readAll().split(' ').first().toLongLong();
            }
        }
    }
    return total;
}

// How much more processor time work on twice the input takes than on the input: about 2
// when the work grows in proportion to its input, 4 when it grows with the square. The
// least of a few runs of each size is taken. run(scale) does the work at scale 1 or 2.
template <typename Run> double doublingRatio(Run run, int tries = 3) {
    qint64 least[2] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    for (int i = 0; i < tries; ++i)
        for (int scale : {1, 2}) {
            const qint64 start = processorTimeNs();
            run(scale);
            least[scale - 1] = std::min(least[scale - 1], processorTimeNs() - start);
        }
    return double(least[1]) / double(std::max<qint64>(least[0], 1));
}

// Under this, the work is not quadratic (4): linear is 2, and the margin is noise.
constexpr double kLinearDoublingBound = 3.0;

/*
 * Gives gtest the overloads it looks up when a comparison fails, so strings appear in quotes and
 * lists as {"a", "b"}.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Readable gtest failure messages for Qt strings.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QStringList &list, std::ostream *os) {
    *os << '{';
    for (int i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    *os << '}';
}

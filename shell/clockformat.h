#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace shell {

// The parts of the user's long time format that the clock shows.
struct TimeFormat {
    bool twelveHour = false;
    bool leadingZero = false;
    bool markerFirst = false;
    QString separator = QStringLiteral(":");
    QString am = QStringLiteral("am");
    QString pm = QStringLiteral("pm");
};

// Reads the settings out of the locale's long time pattern and its AM/PM texts.
TimeFormat timeFormatOf(const QLocale &locale);

// "[AMPM ]h:mm:ss[ AMPM]" rendered for `time`.
QString formatLongTime(const QTime &time, const TimeFormat &format);

} // namespace shell

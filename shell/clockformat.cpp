#include "clockformat.h"

namespace shell {
namespace {

// The pattern with its quoted literals blanked out, so letters inside them are not tokens.
QString unquoted(const QString &pattern) {
    QString out;
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            out += QLatin1Char(' ');
        } else {
            out += quoted ? QChar(QLatin1Char(' ')) : c;
        }
    }
    return out;
}

int indexOfAny(const QString &text, const char *letters) {
    int best = -1;
    for (const char *l = letters; *l; ++l) {
        const int at = text.indexOf(QLatin1Char(*l));
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    return best;
}

// What stands between the hour and the minutes, if it is punctuation; else ":".
QString separatorAfter(const QString &pattern, int hourEnd) {
    const int minutes = pattern.indexOf(QLatin1Char('m'), hourEnd);
    if (minutes <= hourEnd)
        return QStringLiteral(":");
    const QString between = pattern.mid(hourEnd, minutes - hourEnd);
    for (QChar c : between)
        if (c.isLetterOrNumber() || c.isSpace())
            return QStringLiteral(":");
    return between;
}

} // namespace

TimeFormat timeFormatOf(const QLocale &locale) {
    const QString pattern = unquoted(locale.timeFormat(QLocale::LongFormat));
    TimeFormat format;
    // The hour letter decides the clock: h and K count 12 hours, H and k 24. The day
    // period is a, A (Qt's AP) or B (CLDR's flexible period, which Qt leaves as it is).
    const int hour = indexOfAny(pattern, "hHkK");
    const int marker = indexOfAny(pattern, "aAB");
    format.twelveHour = hour >= 0 && (pattern[hour] == QLatin1Char('h') || pattern[hour] == QLatin1Char('K'));
    format.markerFirst = format.twelveHour && marker >= 0 && marker < hour;
    int hourEnd = hour;
    while (hourEnd >= 0 && hourEnd < pattern.size() && pattern[hourEnd] == pattern[hour])
        ++hourEnd;
    format.leadingZero = hour >= 0 && hourEnd - hour >= 2;
    if (hour >= 0)
        format.separator = separatorAfter(pattern, hourEnd);
    if (!locale.amText().isEmpty())
        format.am = locale.amText();
    if (!locale.pmText().isEmpty())
        format.pm = locale.pmText();
    return format;
}

QString formatLongTime(const QTime &time, const TimeFormat &format) {
    int hour = time.hour();
    if (format.twelveHour) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    const QString marker = time.hour() < 12 ? format.am : format.pm;
    QString text = QString::number(hour).rightJustified(format.leadingZero ? 2 : 1, QLatin1Char('0')) +
                   format.separator +
                   QString::number(time.minute()).rightJustified(2, QLatin1Char('0')) +
                   format.separator +
                   QString::number(time.second()).rightJustified(2, QLatin1Char('0'));
    if (format.twelveHour)
        text = format.markerFirst ? marker + QLatin1Char(' ') + text : text + QLatin1Char(' ') + marker;
    return text;
}

} // namespace shell

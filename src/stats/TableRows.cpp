#include "stats/TableRows.h"

#include <QLocale>

#include "base/Rounding.h"
#include "stats/Statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace core {

namespace {

/// One pair value rounded to one decimal, split at the decimal point.
struct Tenths {
    QString integer;  ///< sign and digits before the point
    QString fraction; ///< the single decimal, or empty when it is 0
};

Tenths splitTenths(double v)
{
    // v * 10 rounded with halves to even is exactly what rounding to one decimal does before it divides
    // by 10; working on that whole number avoids a second conversion of the rounded double.
    const double k = std::nearbyint(v * 10.0);
    constexpr double exactLimit = 9007199254740992.0; // 2^53: every whole double below is exact
    if (std::fabs(k) < exactLimit) {
        const qlonglong tenths = static_cast<qlonglong>(k);
        const qlonglong magnitude = tenths < 0 ? -tenths : tenths;
        Tenths t;
        t.integer = QString::number(magnitude / 10);
        if (tenths < 0)
            t.integer.prepend(QLatin1Char('-'));
        if (magnitude % 10 != 0)
            t.fraction = QString::number(magnitude % 10);
        return t;
    }
    // Beyond 2^53 tenths every double is already whole; infinities and NaN keep Qt's names.
    Tenths t;
    t.integer = std::isfinite(v) ? QString::number(roundDecimals(v, 1), 'f', 0) : QString::number(v);
    return t;
}

} // namespace

QString numberText(const QVariant &cell)
{
    switch (cell.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return QString::number(cell.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return QString::number(cell.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = cell.toDouble();
        if (v == std::trunc(v) && std::abs(v) < 9223372036854775808.0)
            return QString::number(static_cast<qlonglong>(v));
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return QString();
    }
}

QString pairText(const NumberPair &p)
{
    const Tenths a = splitTenths(p.a);
    const Tenths b = splitTenths(p.b);
    const bool real = p.real || !a.fraction.isEmpty() || !b.fraction.isEmpty();
    const int intWidth = std::max(a.integer.size(), b.integer.size());

    QString text;
    text.reserve(2 * intWidth + 8);
    text += QLatin1Char('[');
    if (!real) {
        text += a.integer.rightJustified(intWidth, QLatin1Char(' '));
        text += QLatin1Char(' ');
        text += b.integer.rightJustified(intWidth, QLatin1Char(' '));
    } else {
        const int fracWidth = std::max(a.fraction.size(), b.fraction.size());
        auto put = [&](const Tenths &t) {
            text += t.integer.rightJustified(intWidth, QLatin1Char(' '));
            text += QLatin1Char('.');
            text += t.fraction.leftJustified(fracWidth, QLatin1Char(' '));
        };
        put(a);
        text += QLatin1Char(' ');
        put(b);
    }
    text += QLatin1Char(']');
    return text;
}

double roundDecimalsNoDrift(double v, int n)
{
    // From 2^e upward one unit in the last place, 2^(e - 52), exceeds 10^-n, so the exact value of v
    // rounded to n decimals is nearer to v than to either neighbour of v. e is the smallest whole number
    // above 52 - n * log2(10).
    const int e = static_cast<int>(std::floor(52.0 - n * 3.321928094887362)) + 1;
    if (std::fabs(v) >= std::ldexp(1.0, e) || !std::isfinite(v))
        return v;
    return roundDecimals(v, n);
}

Row roiListRow(int index, const RoiGeometry &g, bool wholeWidth)
{
    Row row;
    row.reserve(6);
    row << QVariant(qlonglong(index));
    if (wholeWidth)
        row << QVariant(truncClamped<qlonglong>(g.width)) << QVariant(truncClamped<qlonglong>(g.height));
    else
        row << QVariant(g.width) << QVariant(g.height);
    row << QVariant(pairText(g.x)) << QVariant(pairText(g.y)) << QVariant(truncClamped<qlonglong>(g.area));
    return row;
}

Row avgStatRow(int position, int index, const std::vector<std::int64_t> *values,
               const QString &backgroundText)
{
    return avgStatRow(position, index, values ? summarize(*values) : std::nullopt, backgroundText);
}

Row avgStatRow(int position, int index, const std::optional<Stats> &s, const QString &backgroundText)
{
    Row row;
    row.reserve(6);
    row << QVariant(qlonglong(position)) << QVariant(qlonglong(index));
    if (s)
        row << QVariant(qlonglong(s->min)) << QVariant(roundDecimalsNoDrift(s->average, 4))
            << QVariant(qlonglong(s->max));
    else
        row << QVariant(qlonglong(0)) << QVariant(qlonglong(0)) << QVariant(qlonglong(0));
    row << QVariant(backgroundText);
    return row;
}

double pixelContrast(std::int64_t background, std::int64_t value)
{
    if (value == 0)
        return 1.0;
    // Adding zero turns a tiny negative ratio rounded to -0 into 0.
    return roundDecimalsNoDrift(static_cast<double>(background) / static_cast<double>(value), 3) + 0.0;
}

std::vector<Row> pixelStatRows(int index, const std::vector<std::int64_t> &values, std::int64_t background)
{
    constexpr std::uint64_t largest = static_cast<std::uint64_t>(std::numeric_limits<qlonglong>::max());
    std::vector<Row> rows;
    rows.reserve(values.size());
    const QVariant roi(qlonglong{index});
    qlonglong position = 0;
    for (const std::int64_t v : values) {
        const std::uint64_t delta = std::min(absDifference(v, background), largest);
        Row row;
        row.reserve(5);
        row.append(QVariant(position++));
        row.append(roi);
        row.append(QVariant(qlonglong(v)));
        row.append(QVariant(pixelContrast(background, v)));
        row.append(QVariant(static_cast<qlonglong>(delta)));
        rows.push_back(std::move(row));
    }
    return rows;
}

Row crossSectionRow(int index, QPoint o1, QPoint o2, double length, const std::vector<std::int64_t> &samples)
{
    Row row;
    row.reserve(6);
    row << QVariant(QString::number(index))
        << QVariant(QStringLiteral("[(%1,%2),(%3,%4)]").arg(o1.x()).arg(o1.y()).arg(o2.x()).arg(o2.y()))
        << QVariant(truncClamped<qlonglong>(length));
    if (const std::optional<Stats> s = summarize(samples))
        row << QVariant(qlonglong(s->min)) << QVariant(roundDecimalsNoDrift(s->average, 4))
            << QVariant(qlonglong(s->max));
    else
        row << QVariant() << QVariant() << QVariant();
    return row;
}

} // namespace core

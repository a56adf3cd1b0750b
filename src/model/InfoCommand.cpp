/*
 * Carries out the info command: it reads the metadata of one SPE file and prints it as lines or as
 * JSON. parseInfoArguments turns the arguments into options, a help text or a refusal, and runInfo
 * takes the options, checks the kind of file, reads one StackMetadata and hands it to infoText or
 * infoJson. Both work from that same value and print nothing themselves, so a new fact has to be
 * added to each of them. The small helpers above them settle how absent, unusable and non-finite
 * values appear.
 */
#include "model/InfoCommand.h"

#include "base/Rounding.h"
#include "image/ImageReader.h"
#include "image/read_spe2.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <exception>

namespace core {

namespace {

// Turned into a QString with fromLatin1, so the text has to stay within ASCII; a UTF-8 character
// would come out as several wrong ones.
const char *const kInfoHelp =
    "Usage: tarvex info [--json] FILE\n"
    "Prints the facts of the header and the XML footer of the SPE file FILE, without reading its\n"
    "frames: size, frames, data type, version, exposure, time stamps, calibration and regions.\n"
    "\n"
    "Options:\n"
    "  --json       print them as one JSON object\n"
    "  -h, --help   show this help and exit\n"
    "\n"
    "A file that cannot be read is named on standard error with the reason (exit status 1).\n";

InfoCommandLine refuse(const QString &reason)
{
    InfoCommandLine c;
    c.action = InfoCommandLine::Action::Refuse;
    c.text = QStringLiteral("tarvex info: %1 Try 'tarvex info --help'.\n").arg(reason);
    return c;
}

QString decimal(double v)
{
    return QString::fromStdString(shortestDecimal(v));
}

QString calibrationKind(const Calibration &c)
{
    switch (c.kind) {
    case Calibration::Kind::Polynomial:
        return QStringLiteral("polynomial");
    case Calibration::Kind::Wavelengths:
        return QStringLiteral("wavelengths");
    case Calibration::Kind::None:
        break;
    }
    return QStringLiteral("none");
}

// Built in three parts: the kind of calibration, the range it gives over the columns, and the
// laser line. The last two are added whenever they exist, whatever the kind.
QString calibrationLine(const StackMetadata &m)
{
    const Calibration &c = m.calibration;
    const std::vector<double> axis = wavelengthAxis(c, m.columns);
    QString line;
    switch (c.kind) {
    case Calibration::Kind::Polynomial: {
        QStringList terms;
        for (double k : c.coefficients)
            terms << decimal(k);
        // The order is one less than the number of coefficients: three of them make a polynomial
        // of order 2. The text ends in a comma because the range is appended below.
        line = QStringLiteral("polynomial of order %1 (coefficients %2), ")
                   .arg(c.coefficients.size() - 1)
                   .arg(terms.join(QStringLiteral(", ")));
        break;
    }
    case Calibration::Kind::Wavelengths:
        line = QStringLiteral("wavelength list of the XML footer, ");
        break;
    case Calibration::Kind::None:
        line = QStringLiteral("none");
        if (!c.unusable.isEmpty())
            line += QStringLiteral(" (%1)").arg(c.unusable);
        break;
    }
    // An empty axis has no first or last value to read, so the range is then left out.
    if (!axis.empty())
        line += QStringLiteral("%1 to %2 nm").arg(decimal(axis.front()), decimal(axis.back()));
    if (c.laserLine)
        line += QStringLiteral("; laser line %1 nm").arg(decimal(*c.laserLine));
    return line;
}

// A resolution of 0 means that the time stamp is absent. With only the first present the line
// reads "yes, ExposureStarted at ... ticks per second"; with neither it is "no".
QString timestampsLine(const StackMetadata &m)
{
    QStringList parts;
    if (m.startedResolution > 0)
        parts << QStringLiteral("ExposureStarted at %1 ticks per second").arg(m.startedResolution);
    if (m.endedResolution > 0)
        parts << QStringLiteral("ExposureEnded at %1 ticks per second").arg(m.endedResolution);
    return parts.isEmpty() ? QStringLiteral("no")
                           : QStringLiteral("yes, ") + parts.join(QStringLiteral(", "));
}

// JSON has no way to write NaN or infinity, so these become null, as an absent value does in
// optionalNumber.
QJsonValue number(double v)
{
    return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
}

template <typename T> QJsonValue optionalNumber(const std::optional<T> &v)
{
    return v ? number(static_cast<double>(*v)) : QJsonValue(QJsonValue::Null);
}

QJsonArray numbers(const std::vector<double> &values)
{
    QJsonArray a;
    for (double v : values)
        a.append(number(v));
    return a;
}

} // namespace

InfoCommandLine parseInfoArguments(const QStringList &arguments)
{
    InfoCommandLine c;
    QStringList files;
    // Cleared by "--"; from then on an argument is a file name even when it starts with a dash.
    bool options = true;
    for (const QString &a : arguments) {
        if (options && a == QLatin1String("--")) {
            options = false;
        } else if (options && (a == QLatin1String("-h") || a == QLatin1String("--help"))) {
            // Returns at once, so later arguments are not looked at: "--help --bad" shows the
            // help, while "--bad --help" is refused.
            c.action = InfoCommandLine::Action::Help;
            c.text = QString::fromLatin1(kInfoHelp);
            return c;
        } else if (options && a == QLatin1String("--json")) {
            // This test has to stay before the general one for a leading dash, which would refuse
            // --json as unknown. That one spares a lone "-", which counts as a file name.
            c.options.json = true;
        } else if (options && a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return refuse(QStringLiteral("Unknown option '%1'.").arg(a));
        } else {
            files << a;
        }
    }
    if (files.isEmpty())
        return refuse(QStringLiteral("No FILE given."));
    if (files.size() > 1)
        return refuse(QStringLiteral("Too many files: info reads one FILE."));
    c.options.file = files.front();
    return c;
}

QString infoText(const QString &file, const StackMetadata &m)
{
    QString t;
    const auto line = [&t](const char *key, const QString &value) {
        t += QLatin1String(key) + QStringLiteral(": ") + value + QLatin1Char('\n');
    };
    line("file", file);
    line("size", QStringLiteral("%1 x %2 (columns x rows), %3 bytes a frame")
                     .arg(m.columns)
                     .arg(m.rows)
                     .arg(m.frameBytes));
    line("frames", QString::number(m.frames));
    line("data type",
         m.pixelFormat.isEmpty() ? m.dataType : QStringLiteral("%1 (%2)").arg(m.dataType, m.pixelFormat));
    // The numbered places are filled in two steps: the first arg() takes both strings at once, so
    // a "%" in the format name cannot be taken for a place.
    line("version", m.footer ? QStringLiteral("%1 %2 with an XML footer of %3 bytes")
                                   .arg(m.format, decimal(m.version))
                                   .arg(m.footerBytes)
                             : QStringLiteral("%1 %2").arg(m.format, decimal(m.version)));
    line("exposure", m.exposureSeconds ? decimal(*m.exposureSeconds) + QStringLiteral(" s")
                                       : QStringLiteral("not given"));
    line("timestamps", timestampsLine(m));
    if (!m.frameValues.empty()) {
        QStringList names;
        for (const QString &n : m.frameValues)
            names << n;
        // The bytes after a frame are the stride less the frame itself: a stride of 2064 with
        // frames of 2048 bytes gives 16.
        line("frame values", QStringLiteral("%1 (%2 bytes after each frame)")
                                 .arg(names.join(QStringLiteral(", ")))
                                 .arg(m.frameStride - m.frameBytes));
    }
    line("calibration", calibrationLine(m));
    line("regions", QString::number(m.regions));
    line("file size", QStringLiteral("%1 bytes").arg(m.fileBytes));
    return t;
}

QByteArray infoJson(const QString &file, const StackMetadata &m)
{
    QJsonObject o;
    o.insert(QStringLiteral("file"), file);
    o.insert(QStringLiteral("format"), m.format);
    o.insert(QStringLiteral("version"), number(m.version));
    o.insert(QStringLiteral("xml_footer"), m.footer);
    // JSON numbers are doubles here, which hold whole numbers exactly up to 2^53, far beyond the
    // size of a usual file.
    o.insert(QStringLiteral("footer_bytes"), double(m.footerBytes));
    o.insert(QStringLiteral("file_bytes"), double(m.fileBytes));
    o.insert(QStringLiteral("columns"), m.columns);
    o.insert(QStringLiteral("rows"), m.rows);
    o.insert(QStringLiteral("frames"), double(m.frames));
    o.insert(QStringLiteral("data_type"), m.dataType);
    o.insert(QStringLiteral("pixel_format"),
             m.pixelFormat.isEmpty() ? QJsonValue(QJsonValue::Null) : m.pixelFormat);
    o.insert(QStringLiteral("frame_bytes"), double(m.frameBytes));
    o.insert(QStringLiteral("frame_stride"), double(m.frameStride));
    o.insert(QStringLiteral("exposure_s"), optionalNumber(m.exposureSeconds));
    o.insert(QStringLiteral("timestamps"), m.hasTimestamps());
    o.insert(QStringLiteral("time_resolution"),
             m.hasTimestamps() ? QJsonValue(double(m.startedResolution)) : QJsonValue(QJsonValue::Null));
    QJsonArray values;
    for (const QString &n : m.frameValues)
        values.append(n);
    o.insert(QStringLiteral("frame_values"), values);
    const Calibration &c = m.calibration;
    QJsonObject cal;
    cal.insert(QStringLiteral("kind"), calibrationKind(c));
    cal.insert(QStringLiteral("coefficients"), numbers(c.coefficients));
    // The whole axis, one value per column, where the text form gives just its two ends.
    cal.insert(QStringLiteral("wavelengths"), numbers(wavelengthAxis(c, m.columns)));
    cal.insert(QStringLiteral("laser_nm"), optionalNumber(c.laserLine));
    cal.insert(QStringLiteral("unusable"), c.unusable.isEmpty() ? QJsonValue(QJsonValue::Null) : c.unusable);
    o.insert(QStringLiteral("calibration"), cal);
    o.insert(QStringLiteral("regions"), m.regions);
    // QJsonObject keeps its keys sorted, so the order of the inserts above does not show in the
    // output. The compact form has no line breaks of its own, which makes the result a single
    // line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

int runInfo(const InfoOptions &options, std::FILE *out, std::FILE *err)
{
    const auto put = [](std::FILE *to, const QByteArray &bytes) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
        std::fflush(to);
    };
    // Checked before the read, so that another kind of image gets a message of its own instead of
    // the SPE reader's complaint.
    if (readerFor(options.file) != ReaderKind::Spe) {
        put(err, QStringLiteral("tarvex info: %1: not an SPE file; info reads the headers of SPE files\n")
                     .arg(options.file)
                     .toLocal8Bit());
        return 1;
    }
    StackMetadata m;
    try {
        m = read_spe2::readInfo(options.file);
    } catch (const std::exception &e) {
        // A reader's reason already names the file.
        put(err, QStringLiteral("tarvex info: %1\n").arg(QString::fromStdString(e.what())).toLocal8Bit());
        return 1;
    }
    // JSON goes out as the UTF-8 it was made in, whatever the locale; the readable lines are
    // converted to the local encoding.
    put(out, options.json ? infoJson(options.file, m) : infoText(options.file, m).toLocal8Bit());
    return 0;
}

} // namespace core

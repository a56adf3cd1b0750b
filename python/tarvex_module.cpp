// The compiled part of the Python module `tarvex`: the program's readers, its ROIs and `tarvex measure`'s
// own steps (model/MeasureRun.h), so that a number is the same in the window, on the command line and in a
// notebook. The Python part (tarvex/__init__.py) wraps the columns and adds the Dask path.

// Python's headers name a member `slots`, which Qt's headers define as a word of their own: they come first.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "base/FileNames.h"
#include "base/SaveFile.h"
#include "image/ImageReader.h"
#include "model/InfoCommand.h"
#include "model/MeasureJobs.h"
#include "model/MeasureRun.h"
#include "roi/ROI.h"
#include "roi/RoiFile.h"

#include <QFile>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// ---------------------------------------------------------------------------------------------- errors

/// A problem of the program's own: a tarvex.Error in Python.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
/// A file the readers refuse: tarvex.ReadError.
struct ReadFailure : Error {
    using Error::Error;
};
/// An ROI file refused, an ROI that cannot be made or does not lie on an image: tarvex.RoiError.
struct RoiFailure : Error {
    using Error::Error;
};

// ---------------------------------------------------------------------------------------------- paths

/// os.fsencode and os.fsdecode, looked up once.
const py::object &osFunction(const char *name)
{
    // Kept to the end of the process: Python may be gone before static objects are destroyed.
    static const auto *encode = new py::object(py::module_::import("os").attr("fsencode"));
    static const auto *decode = new py::object(py::module_::import("os").attr("fsdecode"));
    // Any name other than "fsencode" selects the decoder.
    return std::string_view(name) == "fsencode" ? *encode : *decode;
}

/// A path as the file system holds its bytes: str, bytes or os.PathLike.
QString pathOf(const py::handle &path)
{
    // os.fsencode turns a str, bytes or os.PathLike into bytes and raises TypeError for anything
    // else, which reaches the caller as Python's own exception.
    const py::bytes bytes = osFunction("fsencode")(path);
    char *data = nullptr;
    py::ssize_t size = 0;
    // `data` points into the buffer of `bytes` itself, so `bytes` has to live until QByteArray has
    // made its copy on the next line.
    PyBytes_AsStringAndSize(bytes.ptr(), &data, &size);
    return QFile::decodeName(QByteArray(data, static_cast<int>(size)));
}

/// The path as Python shows it: os.fsdecode of its bytes.
py::str pathText(const py::handle &path)
{
    return osFunction("fsdecode")(path);
}

/// A name the program holds, as Python shows it: os.fsdecode of its bytes.
py::str nameText(const QString &name)
{
    // The way back from pathOf: the name is encoded to bytes first and Python decodes them, so
    // that a name goes through the same bytes in both directions.
    const QByteArray bytes = QFile::encodeName(name);
    return osFunction("fsdecode")(py::bytes(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

/// Raises a pending KeyboardInterrupt (or what another signal's handler raised) every `every` calls.
void checkSignals(std::size_t i, std::size_t every = 4096)
{
    // The check falls on i = 0, 4096, 8192 and so on, the first call included. It needs the GIL,
    // and `every` must not be 0. The Python exception is already set when the call returns
    // non-zero; error_already_set takes it over.
    if (i % every == 0 && PyErr_CheckSignals() != 0)
        throw py::error_already_set();
}

std::string withoutLineEnd(std::string text)
{
    // Strips every line end at the back but leaves those inside: "a\nb\n\n" becomes "a\nb".
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// ---------------------------------------------------------------------------------------------- stacks

/// An image read by the program's readers; its values are held once, in one block, and `.data` views them.
struct Stack {
    // Shared with the numpy arrays of stackData and with the items of a running measurement, so
    // the values can outlive this object; const, because all of them read the same block.
    std::shared_ptr<const core::ImageStack> stack;
    // `path` is the form the readers open; `name` is the text shown in Python, in `info` and in
    // the file column.
    QString path;
    py::str name;
    bool allFrames = false;
};

const char *dtypeOf(core::ValueType type)
{
    // Int64 leaves the switch for the return after it, so that every path returns a name while the
    // switch still lists each type.
    switch (type) {
    case core::ValueType::UInt8:
        return "uint8";
    case core::ValueType::Int8:
        return "int8";
    case core::ValueType::UInt16:
        return "uint16";
    case core::ValueType::Int16:
        return "int16";
    case core::ValueType::Int32:
        return "int32";
    case core::ValueType::Int64:
        break;
    }
    return "int64";
}

Stack readStack(const py::object &path, bool allFrames)
{
    Stack s;
    // Everything that touches a Python object is done here, before the GIL is released below.
    s.path = pathOf(path);
    s.name = pathText(path);
    s.allFrames = allFrames;
    auto stack = std::make_shared<core::ImageStack>();
    {
        // Other Python threads run while the file is read. An exception thrown in this block takes
        // the GIL back as the scope unwinds, before it is translated to Python; ReadFailure holds
        // plain C++ text and can be made without the GIL.
        py::gil_scoped_release release;
        try {
            *stack = core::readImageFile(s.path, allFrames ? core::Frames::All : core::Frames::First);
        } catch (const core::ReadError &e) {
            throw ReadFailure(core::readerMessage(s.path, e.what()));
        }
        try {
            // stackData views all layers through one array, which works only when they lie at one
            // constant distance from each other. This step may need memory of its own, so its
            // failure is reported with the file's name.
            core::holdInOneBlock(stack->layers);
        } catch (const std::bad_alloc &) {
            throw ReadFailure(core::readerMessage(s.path, "not enough memory"));
        }
    }
    s.stack = std::move(stack);
    return s;
}

/// The values of every layer as one read-only (layers, rows, columns) array of the width they are held at,
/// without a copy: it keeps the stack alive.
py::array stackData(const Stack &s)
{
    const core::ImageStack &stack = *s.stack;
    // The distance in bytes from one layer to the next, which numpy takes as the stride of the
    // first axis; empty when the layers share no such distance.
    const auto stride = core::layerStride(stack.layers);
    if (!stride)
        throw Error("the layers do not lie in one block"); // holdInOneBlock placed them there
    // The first layer stands for all: its type gives the dtype and its address the start of the
    // array. The stack must hold at least one layer.
    const core::LayerValues &first = stack.layers.front().values;
    const auto bytes = static_cast<py::ssize_t>(first.valueBytes());
    // A shared_ptr of its own on the heap, deleted by the capsule. The array holds the capsule as
    // its base, so the values stay alive as long as the array or a view of it does, even after the
    // Stack is gone.
    auto *keep = new std::shared_ptr<const core::ImageStack>(s.stack);
    py::capsule owner(keep,
                      [](void *p) { delete static_cast<std::shared_ptr<const core::ImageStack> *>(p); });
    // Strides are in bytes. For uint16 layers of 100 rows and 200 columns they are (*stride, 400,
    // 2). Passing a base makes numpy view the memory instead of copying it.
    py::array a(py::dtype(dtypeOf(first.type())),
                {static_cast<py::ssize_t>(stack.count()), static_cast<py::ssize_t>(stack.rows()),
                 static_cast<py::ssize_t>(stack.cols())},
                {static_cast<py::ssize_t>(*stride), bytes * stack.cols(), bytes}, first.address(), owner);
    // pybind11 marks an array over foreign memory as writeable. The flag is cleared because a
    // write would change the stack for every other user of it, later measurements included.
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

py::object optionalNumber(const std::optional<double> &v)
{
    return v ? py::object(py::float_(*v)) : py::object(py::none());
}

template <typename T> py::object optionalWhole(const std::optional<T> &v)
{
    // Widened to long long first, so that every whole type becomes a Python int in the same way.
    return v ? py::object(py::int_(static_cast<long long>(*v))) : py::object(py::none());
}

py::dict stackInfo(const Stack &s)
{
    const core::ImageStack &stack = *s.stack;
    py::dict info;
    // Null when the reader supplied no metadata; the dict is then built from the stack's own shape
    // in the other branch.
    const core::StackMetadata *m = stack.metadata.get();
    if (m) {
        // The facts of `tarvex info --json`, from the same function.
        const QByteArray json = core::infoJson(s.path, *m);
        // Parsed by Python's json module, so the values get the types a reader of the command's
        // output would see.
        info = py::module_::import("json").attr("loads")(py::str(json.constData(), json.size()));
        py::list times, stamps;
        // One entry for each layer, None where the layer has no time. The stamps below follow the
        // metadata's own list instead, which sets their number.
        for (std::size_t i = 0; i < stack.count(); ++i)
            times.append(optionalNumber(core::layerTime(m, i)));
        for (const core::FrameStamps &f : m->stamps) {
            py::dict d;
            d["exposure_started"] = optionalWhole(f.exposureStarted);
            d["exposure_ended"] = optionalWhole(f.exposureEnded);
            d["tracking_number"] = optionalWhole(f.trackingNumber);
            d["gate_delay"] = optionalNumber(f.gateDelay);
            d["gate_width"] = optionalNumber(f.gateWidth);
            stamps.append(d);
        }
        info["layer_times"] = times;
        info["stamps"] = stamps;
    } else {
        // Without metadata the number of layers is also the number of frames reported.
        info["file"] = s.name;
        info["format"] = core::readerFor(s.path) == core::ReaderKind::Stack ? "stack" : "TIFF";
        info["columns"] = stack.cols();
        info["rows"] = stack.rows();
        info["frames"] = stack.count();
    }
    // Set after both branches, so these keys replace whatever the JSON holds under the same names:
    // `file` is the path as Python gave it, not the program's form of it.
    info["file"] = s.name;
    info["layers"] = stack.count();
    info["dtype"] = dtypeOf(stack.layers.front().values.type());
    info["all_frames"] = s.allFrames;
    return info;
}

// ---------------------------------------------------------------------------------------------- ROIs

/// An ROI as `tarvex measure` holds it.
struct Roi {
    // Its shape is described by `record` when it came from a set and by `content` otherwise;
    // kindName, roiPoints and roiState all look at `record` first. `path` holds a name even when
    // no file exists, such as "Rectangle(0, 0, 9, 9)".
    core::FileRoi roi;
};

int coordinate(const py::handle &v)
{
    // operator.index accepts Python's and numpy's integers and refuses floats, even 1.0, with a
    // TypeError, so that no coordinate is rounded silently.
    const long long n = py::cast<long long>(py::module_::import("operator").attr("index")(v));
    // Checked while still 64 bits wide: 2147483648 is refused here, where the cast below would
    // turn it into another number.
    if (n < INT_MIN || n > INT_MAX)
        throw RoiFailure("an ROI's coordinates are whole numbers of the 32-bit range, as in an ROI file");
    return static_cast<int>(n);
}

QString pointsText(const QVector<QPoint> &points)
{
    // The points (1, 2) and (3, 4) give "(1, 2), (3, 4)"; polygon() adds the brackets around them.
    QStringList parts;
    for (const QPoint &p : points)
        parts << QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
    return parts.join(QStringLiteral(", "));
}

Roi rectangle(const py::handle &x0, const py::handle &y0, const py::handle &x1, const py::handle &y1)
{
    core::RoiFileContent c;
    c.kind = ROIType::Rectangle;
    // The corners are kept in the order given; nothing is swapped here.
    c.points = {QPoint(coordinate(x0), coordinate(y0)), QPoint(coordinate(x1), coordinate(y1))};
    // Takes the place of a file path in messages and in the ROI's `name`. It reads c.points, so it
    // has to be built before `c` is moved away below.
    const QString name = QStringLiteral("Rectangle(%1, %2, %3, %4)")
                             .arg(c.points[0].x())
                             .arg(c.points[0].y())
                             .arg(c.points[1].x())
                             .arg(c.points[1].y());
    return Roi{core::fileRoi(name, std::move(c))};
}

Roi polygon(const py::iterable &points)
{
    core::RoiFileContent c;
    c.kind = ROIType::Polygon;
    for (const py::handle &p : points) {
        // The cast checks nothing; py::len on the next line raises a TypeError for an element that
        // has no length.
        const py::sequence xy = py::reinterpret_borrow<py::sequence>(p);
        if (py::len(xy) != 2)
            throw RoiFailure("a polygon's points are (x, y) pairs");
        c.points << QPoint(coordinate(xy[0]), coordinate(xy[1]));
    }
    // An ROI file holds at least two vertices: the kind and two more lines.
    if (c.points.size() < 2)
        throw RoiFailure("a polygon needs at least two points, as an ROI file holds them");
    // Built before `c` is moved, as in rectangle().
    const QString name = QStringLiteral("Polygon([%1])").arg(pointsText(c.points));
    return Roi{core::fileRoi(name, std::move(c))};
}

/// The ROI of an ROI file, or the list of a set's; and the lines that name what a set leaves out.
py::tuple roiFile(const py::object &path)
{
    core::RoiArgument a = core::readRoiArgument(pathOf(path));
    // The same text has two uses: when the argument failed it becomes the exception's message, and
    // otherwise its lines are returned as notes beside the ROIs that could be read.
    if (a.failed)
        throw RoiFailure(withoutLineEnd(a.problems));
    py::list notes;
    for (const QString &line :
         QString::fromStdString(a.problems).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        notes.append(py::str(line.toStdString()));
    // A plain ROI file gives a bare Roi. A set gives a list even when it holds a single ROI, so
    // the result's type does not depend on how many a set holds.
    if (!a.set && a.rois.size() == 1)
        return py::make_tuple(py::cast(Roi{std::move(a.rois.front())}), notes);
    py::list rois;
    for (core::FileRoi &r : a.rois)
        rois.append(py::cast(Roi{std::move(r)}));
    return py::make_tuple(rois, notes);
}

const ROI &placedOn(const Roi &r, const Stack &s)
{
    const core::ImageStack &stack = *s.stack;
    // roiMask, roiPositions and roiPixels all pass through here before they touch a pixel. roiMask
    // writes at (y, x) without a bounds check and relies on this test; the ROI pointer is followed
    // only after it has passed.
    if (!core::liesOnImage(r.roi, stack.cols(), stack.rows()))
        throw RoiFailure(QStringLiteral("ROI (%1) does not lie on the image of %2 x %3 pixels")
                             .arg(core::shownName(r.roi.path))
                             .arg(stack.cols())
                             .arg(stack.rows())
                             .toStdString());
    // The reference belongs to `r` and is valid only as long as that ROI lives.
    return *r.roi.roi;
}

/// Calls f(k, x, y) for every pixel the program samples for `roi`, in its order.
template <typename F> void forEachPixel(const ROI &roi, F &&f)
{
    // roiPixels takes its values from the same readingAt(1), so the k-th position given here
    // belongs to the k-th value there. Change both or neither.
    const ROI::Reading reading = roi.readingAt(1);
    core::forEachPosition(reading.values, roi, roi.shapeRegion(), f);
}

py::array_t<bool> roiMask(const Roi &r, const Stack &s)
{
    const ROI &roi = placedOn(r, s);
    py::array_t<bool> mask(
        {static_cast<py::ssize_t>(s.stack->rows()), static_cast<py::ssize_t>(s.stack->cols())});
    // Indexed without bounds checks, as (row, column), hence m(y, x) below.
    auto m = mask.mutable_unchecked<2>();
    // A new numpy array holds undefined values, so the pixels outside the ROI have to be set to
    // false explicitly.
    std::fill(mask.mutable_data(), mask.mutable_data() + mask.size(), false);
    forEachPixel(roi, [&](std::size_t, int x, int y) { m(y, x) = true; });
    return mask;
}

py::array_t<std::int64_t> roiPositions(const Roi &r, const Stack &s)
{
    const ROI &roi = placedOn(r, s);
    const ROI::Reading reading = roi.readingAt(1);
    // One row for each value of the reading. The array starts undefined, so forEachPixel has to
    // reach every k from 0 to reading.values - 1.
    py::array_t<std::int64_t> out({static_cast<py::ssize_t>(reading.values), py::ssize_t(2)});
    auto o = out.mutable_unchecked<2>();
    forEachPixel(roi, [&](std::size_t k, int x, int y) {
        // Column 0 is x and column 1 is y, the reverse of numpy's (row, column): to index a layer
        // with them, use layer[y, x].
        o(static_cast<py::ssize_t>(k), 0) = x;
        o(static_cast<py::ssize_t>(k), 1) = y;
    });
    return out;
}

py::array_t<std::int64_t> roiPixels(const Roi &r, const Stack &s, py::ssize_t layer)
{
    const ROI &roi = placedOn(r, s);
    const auto layers = static_cast<py::ssize_t>(s.stack->count());
    // Negative layers count from the end, as in Python. With 5 layers, -1 becomes 4 and -5 becomes
    // 0, while -6 becomes -1 and is refused below.
    if (layer < 0)
        layer += layers;
    if (layer < 0 || layer >= layers)
        throw py::index_error("layer out of range: the stack has " + std::to_string(layers) + " layers");
    ROI::Values values;
    roi.readingAt(1).read(s.stack->layers[static_cast<std::size_t>(layer)], values);
    // A copy widened to int64 whatever the stack's own type, so unlike `.data` it can be changed
    // freely.
    py::array_t<std::int64_t> out(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

/// The kind's name: "Rectangle" or "Polygon".
const char *kindName(const Roi &r)
{
    // A record states its kind itself; for other ROIs an unset kind counts as a rectangle.
    return r.roi.record ? core::recordKindName(r.roi.record->kind)
                        : roiTypeName(r.roi.content.kind.value_or(ROIType::Rectangle));
}

/// A coordinate as an int when it is a whole number (a set's rectangle may have real corners).
py::object number(double v)
{
    // The limit of 9e15 lies just below 2^53, up to which a double holds every whole number
    // exactly. So 3.0 becomes 3 and 2.5 stays a float; NaN and the infinities fail the test and
    // stay floats too.
    return v == std::trunc(v) && std::fabs(v) < 9e15 ? py::object(py::int_(static_cast<long long>(v)))
                                                     : py::object(py::float_(v));
}

py::list roiPoints(const Roi &r)
{
    py::list points;
    // A record's points may be real numbers and go through number(); those of `content` are ints
    // already.
    if (r.roi.record) {
        for (const QPointF &p : r.roi.record->points)
            points.append(py::make_tuple(number(p.x()), number(p.y())));
        return points;
    }
    for (const QPoint &p : r.roi.content.points)
        points.append(py::make_tuple(p.x(), p.y()));
    return points;
}

/// (kind, points, name, the record's name and real corners or None for an ROI file's ROI), for pickling.
py::tuple roiState(const Roi &r)
{
    // This fourth element also tells roiFromState which way to rebuild: None means an ROI file's
    // ROI, a tuple means a set's record.
    const py::object record =
        r.roi.record ? py::object(py::make_tuple(nameText(r.roi.record->name), r.roi.record->realCorners))
                     : py::object(py::none());
    // roiFromState reads these four by position, so the order must change in both places. Names
    // pass through nameText here and pathOf there, which keeps their bytes.
    return py::make_tuple(kindName(r), roiPoints(r), nameText(r.roi.path), record);
}

Roi roiFromState(const py::tuple &state)
{
    // A kind that is not known is taken as a rectangle.
    const ROIType kind = roiTypeNamed(py::cast<std::string>(state[0])).value_or(ROIType::Rectangle);
    const py::list points = py::reinterpret_borrow<py::list>(state[1]);
    const QString name = pathOf(state[2]);
    if (!state[3].is_none()) {
        const py::tuple record = py::reinterpret_borrow<py::tuple>(state[3]);
        core::RoiRecord r;
        r.kind = core::recordKindOf(kind);
        r.name = pathOf(record[0]);
        r.realCorners = py::cast<bool>(record[1]);
        for (const py::handle &p : points) {
            const py::tuple xy = py::reinterpret_borrow<py::tuple>(p);
            // number() has stored whole coordinates as ints; the cast to double accepts those as
            // well as floats.
            r.points << QPointF(py::cast<double>(xy[0]), py::cast<double>(xy[1]));
        }
        return Roi{core::recordRoi(name, r)};
    }
    core::RoiFileContent c;
    c.kind = kind;
    for (const py::handle &p : points) {
        const py::tuple xy = py::reinterpret_borrow<py::tuple>(p);
        // The state of an ROI without a record holds ints, so they are read back as such.
        c.points << QPoint(py::cast<int>(xy[0]), py::cast<int>(xy[1]));
    }
    return Roi{core::fileRoi(name, std::move(c))};
}

// ---------------------------------------------------------------------------------------------- measure

/// One image to measure: a file, or a stack read before.
struct Item {
    QString path;
    // Null for a file that is still to be read; `path` is set in both cases and names the image in
    // messages.
    std::shared_ptr<const core::ImageStack> stack;
};

void flattenRois(const py::handle &rois, std::vector<core::FileRoi> &out)
{
    if (py::isinstance<Roi>(rois)) {
        // Copied, so the measurement does not depend on the Python object once the GIL is
        // released. Order and duplicates are kept.
        out.push_back(py::cast<const Roi &>(rois).roi);
        return;
    }
    // A str is iterable, but each of its characters is a str again, so without this test the
    // recursion would not end.
    if (!py::isinstance<py::iterable>(rois) || py::isinstance<py::str>(rois))
        throw py::type_error("rois: a tarvex ROI or a list of them (a set's list may stand in it)");
    for (const py::handle &r : rois)
        flattenRois(r, out);
}

void layerRange(const py::object &layers, core::MeasureOptions &o)
{
    // The options keep their own defaults for the first and last layer.
    if (layers.is_none())
        return;
    long long a = 0, b = 0;
    if (py::isinstance<py::int_>(layers)) {
        // A single number is a range of one: 3 means layers 3 to 3.
        a = b = py::cast<long long>(layers);
    } else {
        const py::sequence ab = py::reinterpret_borrow<py::sequence>(layers);
        if (py::len(ab) != 2)
            throw Error("layers: A or (A, B), counted from 1 as the layer column counts them");
        a = py::cast<long long>(ab[0]);
        b = py::cast<long long>(ab[1]);
    }
    // Tested in 64 bits before the casts to int below. (2, 5) and (4, 4) pass; 0, (5, 2) and
    // anything above the int range are refused with the value as the caller wrote it.
    if (a < 1 || b < a || b > std::numeric_limits<int>::max())
        throw Error("layers: A or (A, B), whole numbers from 1 with A <= B, not " +
                    py::cast<std::string>(py::repr(layers)));
    o.firstLayer = static_cast<int>(a);
    o.lastLayer = static_cast<int>(b);
}

/// The sum as Python's int: it may exceed 64 bits.
py::object wholeNumber(core::Int128 v)
{
    // The common case: a sum that fits 64 bits needs no text in between.
    if (v >= std::numeric_limits<long long>::min() && v <= std::numeric_limits<long long>::max())
        return py::int_(static_cast<long long>(v));
    const bool negative = v < 0;
    // Taken as an unsigned magnitude, because the most negative 128-bit number has no positive
    // counterpart in the signed type.
    __extension__ unsigned __int128 m = negative ? -static_cast<unsigned __int128>(v) : v;
    std::string digits;
    // Digits come out last first and are put in front: 305 gives "5", "05", "305".
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (negative)
        digits.insert(digits.begin(), '-');
    // PyLong_FromString returns a new reference, which is taken over rather than counted again.
    return py::reinterpret_steal<py::object>(PyLong_FromString(digits.c_str(), nullptr, 10));
}

/// The columns of the rows, with the CSV's names; a row without a number has it missing (`missing`
/// holds a mask for each column where one is).
py::tuple columnsOf(const std::vector<core::FileOutput> &outputs, const std::vector<py::str> &names)
{
    // The rows are counted first, so that each numpy column is allocated once at its final size.
    std::size_t n = 0;
    for (const core::FileOutput &o : outputs)
        n += o.results.size();
    const auto size = static_cast<py::ssize_t>(n);
    py::list file, kind;
    // These start undefined: the loop has to write every column at every i, also where a row has
    // no number.
    py::array_t<std::int64_t> layer(size), roi(size), area(size), min(size), max(size), background(size);
    py::array_t<double> mean(size), sd(size), cx(size), cy(size), wx(size), wy(size), mmb(size);
    py::array_t<bool> noStats(size), noPixels(size), noBackground(size);
    py::list sums;
    bool wideSum = false;
    const py::str rectangle(roiTypeName(ROIType::Rectangle)), polygon(roiTypeName(ROIType::Polygon));
    // Returns one of two strings made beforehand, so each row adds a reference instead of a new
    // Python string.
    const auto kindText = [&](ROIType k) -> const py::str & {
        switch (k) {
        case ROIType::Rectangle:
            return rectangle;
        case ROIType::Polygon:
            return polygon;
        }
        return rectangle;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    py::ssize_t i = 0;
    for (std::size_t f = 0; f < outputs.size(); ++f) {
        checkSignals(f);
        for (const core::ResultRow &r : outputs[f].results) {
            // outputs[f] and names[f] belong to the same item, as both follow the order of
            // measure's list.
            file.append(names[f]);
            kind.append(kindText(r.kind));
            // Rows count layers from 0 and the column counts them from 1; csvText subtracts the 1
            // again.
            layer.mutable_data()[i] = std::int64_t(r.layer) + 1;
            roi.mutable_data()[i] = r.roi;
            area.mutable_data()[i] = r.area;
            // An integer column cannot hold NaN, so a missing number is stored as 0 and marked in
            // its mask.
            background.mutable_data()[i] = r.background.value_or(0);
            noBackground.mutable_data()[i] = !r.background;
            // Statistics over no pixels have a sum of 0 and no other number.
            const auto &any = r.stats;
            // Null both without statistics and with statistics over no pixels. The two masks tell
            // these apart: the first case sets noStats and noPixels, the second only noPixels,
            // which leaves its sum of 0 valid.
            const core::RoiLayerStats *s = any && any->count > 0 ? &*any : nullptr;
            noStats.mutable_data()[i] = !any;
            noPixels.mutable_data()[i] = !s;
            min.mutable_data()[i] = s ? s->min : 0;
            max.mutable_data()[i] = s ? s->max : 0;
            mean.mutable_data()[i] = s ? s->mean : nan;
            sd.mutable_data()[i] = s && s->sd ? *s->sd : nan;
            cx.mutable_data()[i] = s ? s->centroidX : nan;
            cy.mutable_data()[i] = s ? s->centroidY : nan;
            wx.mutable_data()[i] = s && s->weightedX ? *s->weightedX : nan;
            wy.mutable_data()[i] = s && s->weightedY ? *s->weightedY : nan;
            mmb.mutable_data()[i] = s && s->meanMinusBackground ? *s->meanMinusBackground : nan;
            const core::Int128 sum = any ? any->sum : 0;
            // A single sum outside the int64 range, such as 2^63, turns the whole column into
            // Python ints, because numpy would otherwise have no exact type for it.
            wideSum = wideSum || sum < std::numeric_limits<std::int64_t>::min() ||
                      sum > std::numeric_limits<std::int64_t>::max();
            sums.append(wholeNumber(sum));
            ++i;
        }
    }
    const py::module_ np = py::module_::import("numpy");
    const py::dtype object("O");
    py::dict c;
    // The explicit object type keeps the Python strings themselves; numpy would otherwise copy
    // them into fixed-width text as wide as the longest.
    c["file"] = np.attr("array")(file, object);
    c["layer"] = layer;
    c["roi"] = roi;
    c["kind"] = np.attr("array")(kind, object);
    c["area"] = area;
    c["min"] = min;
    c["mean"] = mean;
    c["sd"] = sd;
    c["max"] = max;
    c["sum"] = np.attr("array")(sums, wideSum ? object : py::dtype("int64"));
    c["centroid_x"] = cx;
    c["centroid_y"] = cy;
    c["weighted_x"] = wx;
    c["weighted_y"] = wy;
    c["background"] = background;
    c["mean_minus_background"] = mmb;
    py::dict missing;
    // The floating-point columns mark a missing number with NaN, so masks are made only for the
    // integer columns. `min` and `max` share one array: changing it under one name changes it
    // under the other.
    for (const char *name : {"min", "max"})
        missing[name] = noPixels;
    missing["sum"] = noStats;
    missing["background"] = noBackground;
    return py::make_tuple(c, missing);
}

py::tuple measure(const py::list &items, const py::object &rois, std::int64_t background,
                  const py::object &layers, const py::object &jobs, bool allFrames)
{
    core::MeasureOptions options;
    options.background = background;
    options.allFrames = allFrames;
    // Layers, ROIs and jobs are all checked before the first image is opened, so a wrong argument
    // fails at once.
    layerRange(layers, options);
    std::vector<core::FileRoi> measured;
    flattenRois(rois, measured);
    if (measured.empty())
        throw RoiFailure("no ROI given: there is nothing to measure");
    // Without `jobs`, as many as the processors this process may run on.
    std::size_t wanted = static_cast<std::size_t>(core::allowedProcessors());
    if (!jobs.is_none()) {
        const long long n = py::cast<long long>(jobs);
        if (n < 1 || n > 1024)
            throw Error("jobs: a whole number from 1 to 1024, not " + std::to_string(n));
        wanted = static_cast<std::size_t>(n);
    }
    std::vector<Item> list;
    std::vector<py::str> names;
    for (const py::handle &item : items) {
        checkSignals(list.size());
        if (py::isinstance<Stack>(item)) {
            const Stack &s = py::cast<const Stack &>(item);
            // The item holds its own share of the stack, so the values stay alive while they are
            // measured without the GIL.
            list.push_back(Item{s.path, s.stack});
            names.push_back(s.name);
        } else {
            list.push_back(Item{pathOf(item), nullptr});
            names.push_back(pathText(item));
        }
    }
    // One place for each item, filled by index, so the rows come out in the order of the
    // arguments.
    std::vector<core::FileOutput> outputs(list.size());
    bool interrupted = false;
    {
        // Until this scope ends the callbacks may use only C++ data: `list`, `options`, `measured`
        // and `outputs`, but not `names`, whose elements are Python strings.
        py::gil_scoped_release release;
        core::measureInOrder(
            list.size(), wanted,
            [&](std::size_t i) {
                const Item &item = list[i];
                // A stack read before is measured from memory; a path is opened by measureFile,
                // with the same options and ROIs.
                return item.stack ? core::measureStackGuarded(*item.stack, item.path, options, measured,
                                                              core::RowForm::Rows)
                                  : core::measureFile(item.path, options, measured, core::RowForm::Rows);
            },
            [&](std::size_t i, core::FileOutput &&o) {
                // A failed item must not vanish without a word: where it brought no text, it gets
                // a line that names the file.
                if (o.failed && o.errors.empty())
                    o.errors = core::shownNameText(list[i].path) + ": not enough memory to measure it\n";
                outputs[i] = std::move(o);
                return true;
            },
            [&] {
                // PyErr_CheckSignals needs the GIL, which is taken for this check alone and given
                // back at once.
                py::gil_scoped_acquire acquire;
                // The Python exception stays pending while measureInOrder returns. The flag lets
                // it be raised after the scope, when the GIL is held again.
                interrupted = PyErr_CheckSignals() != 0;
                return interrupted;
            });
    }
    if (interrupted)
        throw py::error_already_set();
    py::list errors;
    for (const core::FileOutput &o : outputs) {
        // One entry for each line: "a\nb\n" gives "a" and "b", with no empty entry after the last
        // line end. A last line without an end is kept as well.
        std::size_t at = 0;
        while (at < o.errors.size()) {
            const std::size_t end = o.errors.find('\n', at);
            const std::size_t stop = end == std::string::npos ? o.errors.size() : end;
            errors.append(py::str(o.errors.substr(at, stop - at)));
            at = stop + 1;
        }
    }
    py::tuple columns = columnsOf(outputs, names);
    return py::make_tuple(columns[0], columns[1], errors);
}

// ---------------------------------------------------------------------------------------------- CSV

std::optional<double> present(double v)
{
    // Undoes the NaN that columnsOf stores for a missing number.
    return std::isnan(v) ? std::nullopt : std::optional<double>(v);
}

core::Int128 int128Of(const py::handle &v)
{
    const py::int_ n = py::reinterpret_borrow<py::object>(v).attr("__int__")();
    int overflow = 0;
    // Sets `overflow` instead of raising when the number does not fit, which leads to the slower
    // way through its digits.
    const long long small = PyLong_AsLongLongAndOverflow(n.ptr(), &overflow);
    if (!overflow)
        return small;
    // Builds the number from its decimal text: "305" gives 3, 30, 305. The value has to fit 128
    // bits, as the sums made by wholeNumber do.
    const std::string digits = py::cast<std::string>(py::str(n.ptr()));
    core::Int128 r = 0;
    const bool negative = digits.front() == '-';
    for (std::size_t k = negative ? 1 : 0; k < digits.size(); ++k)
        r = r * 10 + (digits[k] - '0');
    return negative ? -r : r;
}

/// The CSV text of the columns, as `tarvex measure` writes it, by the program's own writer.
py::bytes csvText(const py::dict &columns, const py::dict &missing, bool header)
{
    auto column = [&](const char *name) { return py::reinterpret_borrow<py::object>(columns[name]); };
    // A column without a mask has no missing cells, so measure's `missing` need not name every
    // column.
    auto isMissing = [&](const char *name, py::ssize_t i) {
        return missing.contains(name) &&
               py::cast<bool>(py::reinterpret_borrow<py::object>(missing[name])[py::int_(i)]);
    };
    // The layer column sets the number of rows. All other columns must be as long, because the
    // vectors below are indexed without a check.
    const py::ssize_t n = py::len(column("layer"));
    std::string out = header ? core::resultHeader(',') : std::string();
    // tolist turns numpy's values into plain Python objects, whatever integer or object type the
    // column has.
    const py::list file = column("file").attr("tolist")(), kind = column("kind").attr("tolist")();
    const py::list sum = column("sum").attr("tolist")();
    auto ints = [&](const char *name) {
        return py::cast<std::vector<std::int64_t>>(column(name).attr("tolist")());
    };
    auto reals = [&](const char *name) {
        return py::cast<std::vector<double>>(column(name).attr("tolist")());
    };
    const auto layer = ints("layer"), roi = ints("roi"), area = ints("area"), min = ints("min"),
               max = ints("max"), background = ints("background");
    const auto mean = reals("mean"), sd = reals("sd"), cx = reals("centroid_x"), cy = reals("centroid_y"),
               wx = reals("weighted_x"), wy = reals("weighted_y"), mmb = reals("mean_minus_background");
    for (py::ssize_t i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        core::ResultRow r;
        r.file = core::shownName(pathOf(file[i]));
        // Back to the program's count from 0, which columnsOf raised by 1.
        r.layer = static_cast<int>(layer[k] - 1);
        r.roi = static_cast<int>(roi[k]);
        r.kind = roiTypeNamed(py::cast<std::string>(kind[i])).value_or(ROIType::Rectangle);
        r.area = area[k];
        if (!isMissing("background", i))
            r.background = background[k];
        // Three cases, the reverse of columnsOf: `sum` present but `min` missing means statistics
        // over no pixels, `min` present means full statistics, and both missing leaves r.stats
        // empty.
        if (!isMissing("sum", i) && isMissing("min", i)) {
            r.stats = core::RoiLayerStats{}; // statistics over no pixels: a sum of 0
        } else if (!isMissing("min", i)) {
            core::RoiLayerStats s;
            s.count = 1; // some pixels; the numbers themselves are the columns
            s.min = min[k];
            s.max = max[k];
            // The sum is taken from its Python object, not from a 64-bit vector like the other
            // whole numbers, because it may be wider than that.
            s.sum = int128Of(sum[i]);
            s.mean = mean[k];
            s.sd = present(sd[k]);
            s.centroidX = cx[k];
            s.centroidY = cy[k];
            s.weightedX = present(wx[k]);
            s.weightedY = present(wy[k]);
            s.meanMinusBackground = present(mmb[k]);
            r.stats = s;
        }
        core::appendResultLine(out, r, ',');
    }
    return py::bytes(out);
}

/// Writes `bytes` to `path` as the program saves its files: the old content stays when the write fails.
void saveBytes(const py::object &path, const py::bytes &bytes)
{
    const std::string data = bytes;
    const QString target = pathOf(path);
    const core::SaveStatus status = core::saveFile(target, [&data](QIODevice &device) {
        // A short write counts as a failure too: only the full number of bytes reports success to
        // saveFile.
        return device.write(data.data(), static_cast<qint64>(data.size())) ==
               static_cast<qint64>(data.size());
    });
    if (status != core::SaveStatus::Ok)
        throw Error(core::shownNameText(target) + ": cannot be written");
}

} // namespace

PYBIND11_MODULE(_tarvex, m)
{
    m.doc() = "The compiled part of tarvex: the program's readers, ROIs and measuring.";
    // Called at import, before any function of the module converts a file name.
    core::keepFileNameBytes();

    // Static, because the translator below captures nothing and is called long after this function
    // has returned. ReadError and RoiError derive from Error, so `except tarvex.Error` catches all
    // three.
    static py::exception<Error> error(m, "Error");
    static py::exception<ReadFailure> readError(m, "ReadError", error.ptr());
    static py::exception<RoiFailure> roiError(m, "RoiError", error.ptr());
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            // An exception that none of the handlers names leaves this function again, and
            // pybind11 passes it to its other translators. The derived types have to stand before
            // Error, whose handler would otherwise take them.
            if (p)
                std::rethrow_exception(p);
        } catch (const ReadFailure &e) {
            PyErr_SetString(readError.ptr(), e.what());
        } catch (const RoiFailure &e) {
            PyErr_SetString(roiError.ptr(), e.what());
        } catch (const Error &e) {
            PyErr_SetString(error.ptr(), e.what());
        } catch (const core::ReadError &e) {
            // For a reader's error that was not turned into a ReadFailure on its way, so Python
            // sees the same type either way.
            PyErr_SetString(readError.ptr(), e.what());
        } catch (const std::bad_alloc &) {
            PyErr_SetString(PyExc_MemoryError, "not enough memory");
        }
    });

    // No constructor is offered to Python: a Stack comes from _read, which is how it is sure to
    // hold an image.
    py::class_<Stack>(m, "Stack", "An image read by the program's readers.")
        .def_property_readonly(
            "data", &stackData,
            "The values, a read-only numpy array of shape (layers, rows, columns) that views them where "
            "the program holds them, at the width it holds them at (uint8 to int64).")
        .def_property_readonly(
            "info", &stackInfo,
            "The file's facts as a dict: format, columns, rows, frames, layers, dtype; for SPE files "
            "those of `tarvex info --json` with layer_times and stamps.")
        .def_property_readonly(
            "path", [](const Stack &s) { return s.name; }, "The file read, as given.")
        .def_property_readonly(
            "layers", [](const Stack &s) { return s.stack->count(); }, "The number of layers.")
        .def_property_readonly(
            "rows", [](const Stack &s) { return s.stack->rows(); }, "Rows per layer.")
        .def_property_readonly(
            "columns", [](const Stack &s) { return s.stack->cols(); }, "Columns per layer.")
        .def_property_readonly(
            "dtype", [](const Stack &s) { return py::dtype(dtypeOf(s.stack->layers.front().values.type())); },
            "The numpy type the values are held as.")
        .def_property_readonly(
            "nbytes",
            [](const Stack &s) {
                // Adds up the values alone; any space between the layers in their block is not
                // counted.
                std::size_t bytes = 0;
                for (const core::Layer &l : s.stack->layers)
                    bytes += l.values.size() * l.values.valueBytes();
                return bytes;
            },
            "Bytes of the values as held.");
    m.def("_read", &readStack, py::arg("path"), py::arg("all_frames") = false,
          "tarvex.read without its checks.");

    // No constructor here either: ROIs come from _rectangle, _polygon, _roi_file and _from_state,
    // which fill in the kind, points and name together.
    py::class_<Roi>(m, "Roi", "A region of interest as `tarvex measure` places it.")
        .def_property_readonly(
            "kind", [](const Roi &r) { return kindName(r); }, "\"Rectangle\" or \"Polygon\".")
        .def_property_readonly(
            "points", &roiPoints,
            "A rectangle's two corners or a polygon's vertices, as an ROI file holds them.")
        .def_property_readonly(
            "name", [](const Roi &r) { return nameText(r.roi.path); },
            "What the messages name: the ROI file, or the call that made the ROI.")
        .def_property_readonly(
            "area", [](const Roi &r) { return r.roi.roi ? r.roi.roi->getArea() : 0.0; },
            "The ROI table's Area: a rectangle's width x height, a polygon's pixel count.")
        .def(
            "lies_on",
            [](const Roi &r, const Stack &s) {
                // Answers with a bool where placedOn, by the same test, raises RoiError.
                return core::liesOnImage(r.roi, s.stack->cols(), s.stack->rows());
            },
            py::arg("stack"), "Whether the ROI lies on the image of `stack`, by the rule of \"Load ROI\".")
        .def("mask", &roiMask, py::arg("stack"),
             "The (rows, columns) boolean mask of exactly the pixels the program samples on `stack`.")
        .def("positions", &roiPositions, py::arg("stack"),
             "The (x, y) of the pixels the program samples, one row each, in its order (column by column, "
             "each "
             "column from top to bottom).")
        .def("pixels", &roiPixels, py::arg("stack"), py::arg("layer") = 0,
             "The values of those pixels on `layer` (counted from 0), in the program's order.")
        .def("_state", &roiState, "The kind, points and name, for pickling.")
        .def_static("_from_state", &roiFromState, "The ROI of a state from _state.");
    m.def("_rectangle", &rectangle, "tarvex.Rectangle.");
    m.def("_polygon", &polygon, "tarvex.Polygon.");
    m.def("_roi_file", &roiFile, "tarvex.roi_file.");
    m.def("_measure", &measure, "tarvex.measure's rows: (columns, missing cells, errors).");
    m.def("_csv", &csvText, "The CSV bytes of columns, by measure's writer.");
    m.def("_save", &saveBytes, "Replaces a file's content as the program saves files.");
    m.def("_allowed_processors", &core::allowedProcessors, "The processors this process may run on.");
}

// The table view behind every table of the main window: bulk filling and clearing, the kinds of cell
// values, sorting as the tables promise it (numbers numerically, texts as text, stable, empty cells
// last), the current row and the selection signal, and editing.

#include "app/DataTable.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <limits>

#include <memory>

using Row = DataTable::Row;

// Lets a sort order travel inside a QVariant, which the order columns of the data tables and the
// QFETCH calls reading them need. It has to stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(Qt::SortOrder)

namespace {

// Three columns by default. The numbered rows fill exactly these, and the count of three selected
// cells after selecting a row depends on it.
const QStringList kLabels = {"ID", "Name", "Value"};

// The table has no parent widget, so the returned pointer is its sole owner and it dies with the
// test. The fixed size gives the tests that click on cells and headers a real area to aim at.
std::unique_ptr<DataTable> makeTable(const QStringList &labels = kLabels)
{
    auto table = std::make_unique<DataTable>();
    table->setHeaderLabels(labels);
    table->resize(400, 300);
    return table;
}

// A table whose column 0 holds the IDs 0 .. count-1 in that order and column 1 the texts "r0", "r1", ...
std::unique_ptr<DataTable> makeNumberedTable(int count)
{
    auto table = makeTable();
    QVector<Row> rows;
    // Column 2 holds half the ID as a double, so row 3 reads 3, "r3", 1.5 and a full row carries
    // all three kinds of value.
    for (int i = 0; i < count; ++i)
        rows.append({qlonglong(i), QString("r%1").arg(i), double(i) / 2});
    table->appendRows(rows);
    return table;
}

// Reads through cell() from the top row down, so after a sort the list shows the order now in the
// table and not the order of insertion.
QVariantList column(const DataTable &table, int col)
{
    QVariantList values;
    for (int row = 0; row < table.rowCount(); ++row)
        values.append(table.cell(row, col));
    return values;
}

// Column 1 names a row independently of its sort key, which tells rows with equal keys apart. An
// empty cell comes out as an empty string.
QStringList tags(const DataTable &table)
{
    QStringList out;
    for (const QVariant &v : column(table, 1))
        out.append(v.toString());
    return out;
}

// Builds 64-bit integer variants, the kind used for the ID column, so that the list can be
// compared directly with the result of column().
QVariantList ids(std::initializer_list<qlonglong> values)
{
    QVariantList out;
    for (qlonglong v : values)
        out.append(v);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. Each test builds its own table, so none depends on what another left
// behind or on the order in which they run.
class TestDataTable : public QObject {
    Q_OBJECT

private slots:
    void headerLabelsSetTheColumns();
    void bulkFillAndClear();
    void rowsArePaddedOrCutToTheColumns();
    void cellKindsAreKept_data();
    void cellKindsAreKept();
    void cellsAreSelectableEditableEnabled();
    void numbersShowEveryDigit_data();
    void numbersShowEveryDigit();

    void sortOrdersRows_data();
    void sortOrdersRows();
    void sortIsStableOnLongTables_data();
    void sortIsStableOnLongTables();
    void switchingSortingOnSortsByColumnZeroDescending();
    void rowsStayInInsertionOrderWhileSortingIsOff();
    void appendingWhileSortedKeepsTheOrder();
    void clickingAHeaderSorts();
    void changingLabelsKeepsTheChosenSortColumn();

    void currentRowAndSelectionSignal();
    void clearingResetsCurrentAndSelection();
    void clearingWithoutSelectionIsSilent();
    void currentCellFollowsItsRowWhenSorted();
    void userClickSelectsACell();

    void setDataChangesACell();
    void editedSortCellMovesItsRow_data();
    void editedSortCellMovesItsRow();
    void editingInPlaceStoresTheText();
    void outOfRangeAccessIsHarmless();
};

void TestDataTable::headerLabelsSetTheColumns()
{
    auto table = makeTable({"ID", "ROI", "Intensity", "Contrast", "Delta"});
    QCOMPARE(table->columnCount(), 5);
    QCOMPARE(table->headerLabels(), QStringList({"ID", "ROI", "Intensity", "Contrast", "Delta"}));
    QAbstractItemModel *model = table->model();
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString("Intensity"));
    // Reading by name goes through Qt's property system, so the labels must be exposed as a
    // property and agree with the getter.
    QCOMPARE(table->property("headerLabels").toStringList(), table->headerLabels());

    // Rows with a single cell are enough here, as the other four columns are filled up with empty
    // cells.
    table->appendRows({{1LL}, {2LL}, {3LL}});
    // Row numbers from 1 in the vertical header.
    QCOMPARE(model->headerData(0, Qt::Vertical).toInt(), 1);
    QCOMPARE(model->headerData(2, Qt::Vertical).toInt(), 3);

    // Fewer labels drop the last columns, more labels add empty ones.
    table->setHeaderLabels({"A", "B"});
    QCOMPARE(table->columnCount(), 2);
    // Relabelling must leave the rows and the values in the surviving columns alone; only the
    // dropped columns lose their content.
    QCOMPARE(table->cell(0, 0), QVariant(1LL));
    table->setHeaderLabels({"A", "B", "C", "D"});
    QCOMPARE(table->columnCount(), 4);
    QVERIFY(!table->cell(0, 3).isValid());
    QCOMPARE(table->rowCount(), 3);
}

void TestDataTable::bulkFillAndClear()
{
    auto table = makeTable({"ID", "ROI", "Intensity", "Contrast", "Delta"});
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));

    const int count = 90000;
    QVector<Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({qlonglong(i), 7LL, qlonglong(i % 1000), 100.0 / (i + 1), qlonglong(i % 37)});
    // Connected right before the append, so the spy counts the signals of this one call. Inserting
    // row by row would give 90000 signals, each making the view update itself.
    QSignalSpy inserted(table->model(), &QAbstractItemModel::rowsInserted);
    table->appendRows(rows);
    QCOMPARE(inserted.count(), 1); // one insertion for the whole block
    QCOMPARE(table->rowCount(), count);
    QCOMPARE(table->cell(0, 0), QVariant(0LL));
    QCOMPARE(table->cell(count - 1, 0), QVariant(qlonglong(count - 1)));
    // The last row has i = 89999, so this cell holds 89999 % 1000 = 999.
    QCOMPARE(table->cell(count - 1, 2), QVariant(qlonglong((count - 1) % 1000)));
    QCOMPARE(table->verticalHeader()->count(), count);

    table->setSortingEnabled(true); // column 0, descending
    QCOMPARE(table->cell(0, 0), QVariant(qlonglong(count - 1)));
    QCOMPARE(table->cell(count - 1, 0), QVariant(0LL));
    // Gives the visible view a chance to handle its pending layout and paint events with the
    // sorted rows before they are removed.
    QCoreApplication::processEvents();

    // Clearing takes away the rows but keeps the five columns, and the vertical header has to
    // follow down to zero sections.
    table->clearRows();
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(table->verticalHeader()->count(), 0);
    QCOMPARE(table->columnCount(), 5);

    // Sorting must be off before the refill, otherwise the three rows would appear as 2, 1, 0
    // instead of in the order given.
    table->setSortingEnabled(false);
    table->appendRows(rows.mid(0, 3));
    QCOMPARE(column(*table, 0), ids({0, 1, 2}));
}

void TestDataTable::rowsArePaddedOrCutToTheColumns()
{
    auto table = makeTable();
    // One value for three columns: cells 1 and 2 of this row must exist but read as invalid
    // variants.
    table->appendRow({5LL});
    table->appendRow({6LL, QString("x"), 1.5, QString("dropped")});
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(!table->cell(0, 1).isValid());
    QVERIFY(!table->cell(0, 2).isValid());
    QCOMPARE(table->cell(1, 2), QVariant(1.5));
    // Column 3 does not exist with three labels, so the fourth value of the row cannot be read
    // back.
    QVERIFY(!table->cell(1, 3).isValid());
}

void TestDataTable::cellKindsAreKept_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("shown");

    QTest::newRow("whole number") << QVariant(qlonglong(65535)) << int(QMetaType::LongLong) << "65535";
    QTest::newRow("negative whole number") << QVariant(qlonglong(-3)) << int(QMetaType::LongLong) << "-3";
    QTest::newRow("decimal number") << QVariant(1.6667) << int(QMetaType::Double) << "1.6667";
    QTest::newRow("text") << QVariant(QString("[ 3 15]")) << int(QMetaType::QString) << "[ 3 15]";
    // Leading and trailing blanks belong to the text and must not be trimmed, nor may the cell
    // turn into the number 100.
    QTest::newRow("text with blanks") << QVariant(QString(" 100 ")) << int(QMetaType::QString) << " 100 ";
}

void TestDataTable::cellKindsAreKept()
{
    QFETCH(QVariant, value);
    QFETCH(int, type);
    QFETCH(QString, shown);

    auto table = makeTable();
    table->appendRow({value, value, value});
    const QVariant stored = table->cell(0, 1);
    // The kind is checked apart from the value because QVariant can treat numbers of different
    // kinds as equal: a whole 2 equals a double 2.0, so comparing values alone would miss a
    // conversion.
    QCOMPARE(stored.userType(), type);
    QCOMPARE(stored, value);
    const QModelIndex index = table->model()->index(0, 1);
    QCOMPARE(index.data(Qt::EditRole).userType(), type);
    // The display role hands out the raw value, not a formatted string. Turning it into text is
    // left to the delegate, which numbersShowEveryDigit checks.
    QCOMPARE(index.data(Qt::DisplayRole), value);
    QCOMPARE(index.data(Qt::DisplayRole).toString(), shown);
    QVERIFY(!index.data(Qt::ToolTipRole).isValid());
}

void TestDataTable::cellsAreSelectableEditableEnabled()
{
    auto table = makeNumberedTable(2);
    // The flags are compared as a whole, so an additional flag, such as one for dragging, fails
    // the test just as a missing one does.
    const Qt::ItemFlags flags = table->model()->flags(table->model()->index(1, 2));
    QCOMPARE(flags, Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    // The view keeps Qt's defaults for tables.
    QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectItems);
    QCOMPARE(table->editTriggers(), QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed);
    QVERIFY(!table->isSortingEnabled());
}

void TestDataTable::sortOrdersRows_data()
{
    // Column 0 holds the sort keys, column 1 a tag naming the row in its original order.
    QTest::addColumn<QVariantList>("keys");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QStringList>("expected");

    const QVariant none;
    // The keys belong to the tags a = 10, b = 2, c = 33, d = -4. In numeric order they are -4, 2,
    // 10, 33, hence d, b, a, c; as texts, "10" would come before "2".
    QTest::newRow("whole numbers numerically")
        << QVariantList{10LL, 2LL, 33LL, -4LL} << Qt::AscendingOrder << QStringList{"d", "b", "a", "c"};
    QTest::newRow("whole numbers descending")
        << QVariantList{10LL, 2LL, 33LL, -4LL} << Qt::DescendingOrder << QStringList{"c", "a", "b", "d"};
    QTest::newRow("decimals numerically")
        << QVariantList{0.333, 2.0, 1.0, 0.05} << Qt::AscendingOrder << QStringList{"d", "a", "c", "b"};
    // Both kinds share one numeric scale: 2, 2.5, 9.75, 10 gives c, b, d, a.
    QTest::newRow("whole and decimal numbers together")
        << QVariantList{10LL, 2.5, 2LL, 9.75} << Qt::AscendingOrder << QStringList{"c", "b", "d", "a"};
    // The two values are 2^53 + 1 and 2^53. Converted to double they become equal, and a stable
    // sort would then leave a before b. Expecting b first demands a comparison as whole numbers.
    QTest::newRow("large whole numbers exactly")
        << QVariantList{qlonglong(9007199254740993LL), qlonglong(9007199254740992LL)} << Qt::AscendingOrder
        << QStringList{"b", "a"};
    // Pair texts sort alphabetically: "[12 4]" before "[3 15]" although 3 < 12.
    QTest::newRow("pair texts alphabetically")
        << QVariantList{QString("[3 15]"), QString("[45 6]"), QString("[12 4]")} << Qt::AscendingOrder
        << QStringList{"c", "a", "b"};
    QTest::newRow("pair texts descending")
        << QVariantList{QString("[3 15]"), QString("[45 6]"), QString("[12 4]")} << Qt::DescendingOrder
        << QStringList{"b", "a", "c"};
    // A number meeting a text compares as text: "10" before "9".
    QTest::newRow("number against text")
        << QVariantList{QString("9"), 10LL} << Qt::AscendingOrder << QStringList{"b", "a"};
    QTest::newRow("stable ascending") << QVariantList{1LL, 0LL, 1LL, 0LL, 1LL} << Qt::AscendingOrder
                                      << QStringList{"b", "d", "a", "c", "e"};
    // Descending order must not be the ascending result read backwards, which would give e, c, a,
    // d, b. The keys are reversed, but rows with equal keys still stand in their original order.
    QTest::newRow("stable descending") << QVariantList{1LL, 0LL, 1LL, 0LL, 1LL} << Qt::DescendingOrder
                                       << QStringList{"a", "c", "e", "b", "d"};
    QTest::newRow("stable equal texts") << QVariantList{QString("x"), QString("w"), QString("x")}
                                        << Qt::DescendingOrder << QStringList{"a", "c", "b"};
    QTest::newRow("empty cells last ascending")
        << QVariantList{none, 3LL, none, 1LL} << Qt::AscendingOrder << QStringList{"d", "b", "a", "c"};
    // Empty cells stay at the end in this direction too, so they cannot simply count as the
    // smallest value. Among themselves, a and c keep their order.
    QTest::newRow("empty cells last descending")
        << QVariantList{none, 3LL, none, 1LL} << Qt::DescendingOrder << QStringList{"b", "d", "a", "c"};
    QTest::newRow("only empty cells")
        << QVariantList{none, none} << Qt::AscendingOrder << QStringList{"a", "b"};
}

void TestDataTable::sortOrdersRows()
{
    QFETCH(QVariantList, keys);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QStringList, expected);

    auto table = makeTable();
    QVector<Row> rows;
    for (int i = 0; i < keys.size(); ++i)
        rows.append({keys.at(i), QString(QChar('a' + i))});
    table->appendRows(rows);
    // The order is chosen while sorting is still off, so switching it on sorts by this column and
    // direction straight away.
    table->horizontalHeader()->setSortIndicator(0, order);
    table->setSortingEnabled(true);
    QCOMPARE(tags(*table), expected);
    // The keys travel with their rows and keep their kind.
    for (int row = 0; row < table->rowCount(); ++row) {
        // The tag leads back to the position in the input: "c" gives 'c' - 'a' = 2, so this row
        // must still carry keys.at(2).
        const int original = table->cell(row, 1).toString().at(0).unicode() - 'a';
        QCOMPARE(table->cell(row, 0), keys.at(original));
        QCOMPARE(table->cell(row, 0).userType(), keys.at(original).userType());
    }
}

void TestDataTable::sortIsStableOnLongTables_data()
{
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::newRow("ascending") << Qt::AscendingOrder;
    QTest::newRow("descending") << Qt::DescendingOrder;
}

// Many equal keys: rows with the same key keep their previous order (short tables hide an unstable sort).
void TestDataTable::sortIsStableOnLongTables()
{
    QFETCH(Qt::SortOrder, order);
    auto table = makeTable();
    QVector<Row> rows;
    // 7919 leaves 4 when divided by 5, so the keys run 0, 4, 3, 2, 1 and repeat, with 100 rows for
    // each key. The largest product, 499 * 7919, fits easily in an int. Column 1 keeps the
    // original position.
    for (int i = 0; i < 500; ++i)
        rows.append({qlonglong((i * 7919) % 5), qlonglong(i)});
    table->appendRows(rows);
    table->horizontalHeader()->setSortIndicator(0, order);
    table->setSortingEnabled(true);
    for (int row = 1; row < table->rowCount(); ++row) {
        const qlonglong key = table->cell(row, 0).toLongLong();
        const qlonglong previousKey = table->cell(row - 1, 0).toLongLong();
        // Comparing each row with the one above is enough to prove the whole column ordered.
        // Within a run of equal keys the original positions must rise, whichever direction is
        // tested.
        QVERIFY(order == Qt::AscendingOrder ? previousKey <= key : previousKey >= key);
        if (key == previousKey)
            QVERIFY(table->cell(row - 1, 1).toLongLong() < table->cell(row, 1).toLongLong());
    }
}

void TestDataTable::switchingSortingOnSortsByColumnZeroDescending()
{
    auto table = makeNumberedTable(5);
    // The header already names column 0 and descending order before sorting is switched on; that
    // choice is what decides the result below.
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 0);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    table->setSortingEnabled(true);
    QCOMPARE(column(*table, 0), ids({4, 3, 2, 1, 0}));
    QCOMPARE(tags(*table), QStringList({"r4", "r3", "r2", "r1", "r0"}));
    QVERIFY(table->horizontalHeader()->isSortIndicatorShown());
}

void TestDataTable::rowsStayInInsertionOrderWhileSortingIsOff()
{
    auto table = makeTable();
    // Switching sorting on and off again first makes sure that no leftover of the sorted state
    // still places the rows appended afterwards.
    table->setSortingEnabled(true);
    table->setSortingEnabled(false);
    table->appendRows({{2LL}, {7LL}, {1LL}});
    table->appendRow({5LL});
    QCOMPARE(column(*table, 0), ids({2, 7, 1, 5}));

    // Switching on sorts the rows that arrived in the meantime: 2, 7, 1, 5 becomes 7, 5, 2, 1.
    table->setSortingEnabled(true);
    QCOMPARE(column(*table, 0), ids({7, 5, 2, 1}));
}

void TestDataTable::appendingWhileSortedKeepsTheOrder()
{
    auto table = makeNumberedTable(3);
    table->setSortingEnabled(true);
    // The table shows 2, 1, 0 here. The 10 goes to the top, then the block places its 1 behind the
    // existing 1 and its -2 at the end.
    table->appendRow({qlonglong(10)});
    table->appendRows({{qlonglong(1)}, {qlonglong(-2)}});
    QCOMPARE(column(*table, 0), ids({10, 2, 1, 1, 0, -2}));
    // The earlier row with ID 1 stays ahead of the appended one.
    QCOMPARE(table->cell(2, 1), QVariant(QString("r1")));
    // The appended rows have a value in column 0 only, so the empty cell in column 1 identifies
    // the newcomer among the two rows with ID 1.
    QVERIFY(!table->cell(3, 1).isValid());
}

void TestDataTable::clickingAHeaderSorts()
{
    auto table = makeTable();
    table->appendRows({{0LL, QString("b")}, {1LL, QString("c")}, {2LL, QString("a")}});
    table->setSortingEnabled(true);
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));

    QHeaderView *header = table->horizontalHeader();
    // The middle of the section is the spot to click, since a press near a section's edge can
    // start resizing the column. The positions are in the coordinates of the header's viewport,
    // which is also where the click is sent.
    const QPoint onColumn1(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                           header->height() / 2);
    // The indicator was on column 0, so the first click on column 1 moves it there and starts
    // ascending. The second click on the same column flips the direction.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, onColumn1);
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(tags(*table), QStringList({"a", "b", "c"}));

    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, onColumn1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(tags(*table), QStringList({"c", "b", "a"}));

    // Switched off and on again, the table sorts by the header's last choice.
    table->setSortingEnabled(false);
    table->appendRow({3LL, QString("d")});
    // With sorting off the new row goes to the end, although "d" would come first in the
    // descending order chosen before.
    QCOMPARE(tags(*table).last(), QString("d"));
    table->setSortingEnabled(true);
    QCOMPARE(tags(*table), QStringList({"d", "c", "b", "a"}));
}

void TestDataTable::changingLabelsKeepsTheChosenSortColumn()
{
    auto table = makeTable();
    // Neither the column nor the direction is the starting choice of column 0 descending, so a
    // reset caused by the new labels would show.
    table->horizontalHeader()->setSortIndicator(2, Qt::AscendingOrder);
    table->setHeaderLabels({"Q", "R", "S"});
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), 2);
    QCOMPARE(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
}

void TestDataTable::currentRowAndSelectionSignal()
{
    auto table = makeNumberedTable(4);
    QSignalSpy changed(table.get(), &DataTable::itemSelectionChanged);
    QCOMPARE(table->currentRow(), -1);

    // Setting the current cell also selects it, which accounts for the one signal and the one
    // selected index.
    table->setCurrentCell(2, 1);
    QCOMPARE(table->currentRow(), 2);
    QCOMPARE(table->currentIndex().column(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(table->selectionModel()->selectedIndexes().size(), 1);

    // Selecting a row replaces the earlier selection. Three cells become selected and one is
    // dropped, yet that makes a single signal.
    table->selectRow(1);
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(table->selectionModel()->selectedIndexes().size(), 3);
    QVERIFY(table->selectionModel()->isRowSelected(1, QModelIndex()));

    // Moving the current cell inside the selection changes nothing that is selected.
    table->selectionModel()->setCurrentIndex(table->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    QCOMPARE(changed.count(), 2);
}

void TestDataTable::clearingResetsCurrentAndSelection()
{
    auto table = makeNumberedTable(4);
    table->selectRow(3);
    // Created after the row was selected, so only signals caused by clearing are counted.
    QSignalSpy changed(table.get(), &DataTable::itemSelectionChanged);
    table->clearRows();
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(table->currentRow(), -1);
    QVERIFY(!table->selectionModel()->hasSelection());
    // At least one signal is required; the exact number is deliberately left open.
    QVERIFY(changed.count() >= 1);

    // A refill starts without a current row.
    table->appendRows({{9LL}, {8LL}});
    QCOMPARE(table->currentRow(), -1);
}

void TestDataTable::clearingWithoutSelectionIsSilent()
{
    auto table = makeNumberedTable(3);
    QSignalSpy changed(table.get(), &DataTable::itemSelectionChanged);
    table->clearRows();
    // The second call meets a table that is already empty and must be just as quiet as the first.
    table->clearRows();
    QCOMPARE(changed.count(), 0);
}

void TestDataTable::currentCellFollowsItsRowWhenSorted()
{
    auto table = makeNumberedTable(5);
    table->setCurrentCell(3, 0); // ID 3
    table->setSortingEnabled(true);
    // Descending order shows 4, 3, 2, 1, 0, so the row with ID 3 has moved from row 3 to row 1,
    // and current cell and selection with it.
    QCOMPARE(table->currentRow(), 1);
    QCOMPARE(table->cell(table->currentRow(), 0), QVariant(3LL));
    QVERIFY(table->selectionModel()->isSelected(table->model()->index(1, 0)));

    // ID 7 enters at the top and pushes ID 3 one row down. The check therefore goes through
    // currentRow() instead of a fixed row number.
    table->appendRow({qlonglong(7)});
    QCOMPARE(table->cell(table->currentRow(), 0), QVariant(3LL));
}

void TestDataTable::userClickSelectsACell()
{
    auto table = makeNumberedTable(4);
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    QSignalSpy changed(table.get(), &DataTable::itemSelectionChanged);

    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // table widget. The window must be on screen first for the cells to have their final places.
    const QRect cellRect = table->visualRect(table->model()->index(2, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cellRect.center());
    QCOMPARE(table->currentRow(), 2);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(table->selectionModel()->selectedIndexes().size(), 1);

    // Control adds a second cell to the selection.
    const QRect other = table->visualRect(table->model()->index(0, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::ControlModifier, other.center());
    QCOMPARE(table->selectionModel()->selectedIndexes().size(), 2);
    QCOMPARE(table->currentRow(), 0);
}

void TestDataTable::setDataChangesACell()
{
    auto table = makeNumberedTable(3);
    QAbstractItemModel *model = table->model();
    QSignalSpy dataChanged(model, &QAbstractItemModel::dataChanged);

    QVERIFY(model->setData(model->index(1, 1), QString("edited"), Qt::EditRole));
    QCOMPARE(table->cell(1, 1), QVariant(QString("edited")));
    QCOMPARE(dataChanged.count(), 1);

    // setCell() has to announce its change like an edit through the model, with exactly one more
    // dataChanged signal.
    table->setCell(2, 2, 4.25);
    QCOMPARE(table->cell(2, 2), QVariant(4.25));
    QCOMPARE(dataChanged.count(), 2);

    // Writing the same value again is no change.
    table->setCell(2, 2, 4.25);
    QCOMPARE(dataChanged.count(), 2);
}

void TestDataTable::editedSortCellMovesItsRow_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariantList>("expected");
    QTest::addColumn<int>("newRow");

    // The table shows 4 3 2 1 0 (column 0, descending) before the edit.
    QTest::newRow("last row to the top") << 4 << QVariant(10LL) << ids({10, 4, 3, 2, 1}) << 0;
    QTest::newRow("top row to the bottom") << 0 << QVariant(-1LL) << ids({3, 2, 1, 0, -1}) << 4;
    // ID 4 in row 0 becomes 1.5. The remaining 3, 2, 1, 0 take it in between 2 and 1, which is row
    // 2.
    QTest::newRow("decimal between") << 0 << QVariant(1.5) << QVariantList{3LL, 2LL, 1.5, 1LL, 0LL} << 2;
    // Equal to the row just above: the edited row stays where it is.
    QTest::newRow("equal to its upper neighbour") << 2 << QVariant(3LL) << ids({4, 3, 3, 1, 0}) << 2;
    // Equal to a row further up: the edited row goes in front of its equals.
    QTest::newRow("equal to a row further up") << 4 << QVariant(3LL) << ids({4, 3, 3, 2, 1}) << 1;
    // ID 4 in the top row becomes 1. Among 3, 2, 1, 0 it lands in front of the existing 1, again
    // in row 2.
    QTest::newRow("equal to a row further down") << 0 << QVariant(1LL) << ids({3, 2, 1, 1, 0}) << 2;
    // A text compares as text with every number: "x" comes after the digits, so first when descending.
    QTest::newRow("text among numbers")
        << 1 << QVariant(QString("x")) << QVariantList{QString("x"), 4LL, 2LL, 1LL, 0LL} << 0;
}

void TestDataTable::editedSortCellMovesItsRow()
{
    QFETCH(int, row);
    QFETCH(QVariant, value);
    QFETCH(QVariantList, expected);
    QFETCH(int, newRow);

    auto table = makeNumberedTable(5);
    table->setSortingEnabled(true);
    // The tag must be read before the edit, because afterwards another row may stand at this
    // position.
    const QString tag = table->cell(row, 1).toString();
    // The current cell sits in column 1 while column 0 is edited, so the test shows that the whole
    // row moves and not just the edited cell.
    table->setCurrentCell(row, 1);

    QVERIFY(table->model()->setData(table->model()->index(row, 0), value, Qt::EditRole));
    QCOMPARE(column(*table, 0), expected);
    // With equal keys, as in 4, 3, 3, 1, 0, column 0 cannot tell which row is the edited one; its
    // tag can.
    QCOMPARE(table->cell(newRow, 1).toString(), tag);
    // The current cell went along with its row.
    QCOMPARE(table->currentRow(), newRow);
}

void TestDataTable::editingInPlaceStoresTheText()
{
    auto table = makeNumberedTable(3);
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    const QModelIndex index = table->model()->index(1, 1);
    table->setCurrentIndex(index);
    table->edit(index);
    // The view creates its editor as a child of the viewport, and for a text cell the default
    // editor is a line edit.
    auto *editor = table->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // With the old text selected, typing replaces "r1" instead of adding to it.
    editor->selectAll();
    QTest::keyClicks(editor, "typed");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(table->cell(1, 1), QVariant(QString("typed"))); // the delegate commits on the next pass
}

void TestDataTable::outOfRangeAccessIsHarmless()
{
    auto table = makeNumberedTable(2);
    QVERIFY(!table->cell(-1, 0).isValid());
    QVERIFY(!table->cell(2, 0).isValid());
    // Columns run from 0 to 2, so 3 is the first index past the end, just as row 2 is with two
    // rows.
    QVERIFY(!table->cell(0, 3).isValid());
    // Writing far below the last row must not make the table grow; the row count is checked after
    // the next call.
    table->setCell(5, 0, 1LL);
    table->setCurrentCell(7, 0);
    QCOMPARE(table->currentRow(), -1);
    QCOMPARE(table->rowCount(), 2);
    // An empty block adds nothing, not even a blank row.
    table->appendRows({});
    QCOMPARE(table->rowCount(), 2);
}

void TestDataTable::numbersShowEveryDigit_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    QTest::newRow("16-bit whole") << QVariant(65535LL) << "65535";
    // Taken from numeric_limits because this value cannot be written as a literal: the digits
    // without the sign already exceed the 64-bit range.
    QTest::newRow("lowest 64-bit") << QVariant(std::numeric_limits<qlonglong>::min())
                                   << "-9223372036854775808";
    // Averages are doubles. With the usual six significant digits this one would appear as
    // 2.14748e+09, so all ten digits are asked for.
    QTest::newRow("32-bit average") << QVariant(2147483647.0) << "2147483647";
    QTest::newRow("negative 32-bit average") << QVariant(-2147483648.0) << "-2147483648";
    QTest::newRow("four decimals") << QVariant(101.6667) << "101.6667";
    QTest::newRow("three decimals") << QVariant(0.333) << "0.333";
    QTest::newRow("whole decimal") << QVariant(2.0) << "2";
    QTest::newRow("text") << QVariant(QStringLiteral("[ 3 15]")) << "[ 3 15]";
}

void TestDataTable::numbersShowEveryDigit()
{
    QFETCH(QVariant, value);
    auto table = makeTable({"A"});
    table->appendRow({value});
    // The cast yields null for a delegate of another class, which the check below turns into a
    // clear failure instead of a crash.
    auto *delegate = qobject_cast<QStyledItemDelegate *>(table->itemDelegate());
    QVERIFY(delegate);
    // displayText() produces the text the view paints. The fixed English locale keeps the decimal
    // point the same on every machine, and a group separator, as in "65,535", would fail. QTEST
    // fetches the expected text from the "shown" column by itself.
    QTEST(delegate->displayText(table->model()->index(0, 0).data(Qt::DisplayRole), QLocale(QLocale::English)),
          "shown");
}

// Supplies main() with an application object, which widgets need before they can be created. The
// moc file is included afterwards because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestDataTable)
#include "tst_datatable.moc"

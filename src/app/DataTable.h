#pragma once

#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <QVector>

class DataTableModel;

/**
 * @brief A table view with its own in-memory model, used for every table of the main window.
 *
 * For the user it behaves like a QTableWidget: each cell holds one QVariant under the edit and display
 * roles (whole numbers as qlonglong, decimal numbers as double, texts as QString), cells are selectable,
 * editable in place and enabled, the vertical header shows row numbers from 1, and sorting follows the
 * header's sort indicator. Rows are added and removed in bulk, so that tens of thousands of rows fill
 * and clear without per-item overhead.
 *
 * Sorting is a stable sort of the rows whose cell in the sort column is valid; rows with an empty
 * (invalid) cell there follow in their previous order. Two whole numbers compare as qlonglong, a decimal
 * number against any number compares as double, anything else compares its texts locale-aware. While
 * sorting is enabled the rows stay sorted: appended rows are sorted in, an edited cell of the sort column
 * moves its row to its new place.
 */
class DataTable : public QTableView {
    Q_OBJECT
    Q_PROPERTY(QStringList headerLabels READ headerLabels WRITE setHeaderLabels)

public:
    using Row = QVector<QVariant>;

    explicit DataTable(QWidget *parent = nullptr);
    ~DataTable() override;

    /// Sets the column captions; the table has as many columns as captions.
    void setHeaderLabels(const QStringList &labels);
    QStringList headerLabels() const;

    int rowCount() const;
    int columnCount() const;

    /// Removes every row at once; the current cell and the selection are cleared first.
    void clearRows();
    /// Adds one row at the end (cells beyond the column count are dropped, missing cells stay empty).
    void appendRow(const Row &row);
    /// Adds all rows at the end in one insertion.
    void appendRows(QVector<Row> rows);

    /// The value of a cell at its shown position; an invalid QVariant outside the table or for an empty cell.
    QVariant cell(int row, int column) const;
    /// Sets a cell like an edit by the user (the row moves if it must to stay sorted).
    void setCell(int row, int column, const QVariant &value);

    /// The row of the current cell, -1 when there is none.
    int currentRow() const;
    /// Makes the cell current and selects it, as a click on it would.
    void setCurrentCell(int row, int column);

signals:
    /// Emitted whenever the set of selected cells changes.
    void itemSelectionChanged();

private:
    void keepEditedRowsSorted(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    void sortByIndicator();

    DataTableModel *m_model;
};

/// The whole number in column 0 of the current row of `table` if it names one of `count` entries; else -1.
int selectedIndex(const DataTable *table, int count);

/*
 * Keeps rows of text cells in rows_, padded to columns_ cells, and reports each change to views
 * through the QAbstractTableModel signals. AddRow and RemoveRow send one insert or remove notice
 * per row, while DeleteAllRows and setRows send a full reset. PopulateListBox reads a query
 * through Database::select and hands the result to setRows, so a list refills in one reset.
 */
#include "platform/ListModel.h"

ListModel::ListModel(int columns, QObject* parent) : QAbstractTableModel(parent), columns_(columns) {}

void ListModel::setHeadings(const QStringList& headings)
{
    headings_ = headings;
    emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

void ListModel::DeleteAllRows()
{
    // An empty list skips the reset, so views get no signal.
    if (rows_.isEmpty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void ListModel::AddRow(const QString& first) { AddRow(QStringList{first}); }

void ListModel::AddRow(const QStringList& cells)
{
    // Short rows are padded with empty cells up to columns_. Longer rows are stored whole, but
    // views only ask for the first columns_ cells.
    QStringList r = cells;
    while (r.size() < columns_) r << QString();
    const int n = int(rows_.size());
    // The new row takes index n, the old count, inside the begin/end pair that views rely on.
    beginInsertRows(QModelIndex(), n, n);
    rows_.push_back(std::move(r));
    endInsertRows();
}

void ListModel::RemoveRow(int row)
{
    // An out-of-range row is ignored and no signal is sent.
    if (row < 0 || row >= rows_.size()) return;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.removeAt(row);
    endRemoveRows();
}

QString ListModel::Cell(int row, int column) const
{
    if (row < 0 || row >= rows_.size() || column < 0) return QString();
    const QStringList& r = rows_.at(row);
    // A column past the row's stored cells reads as empty text.
    return column < r.size() ? r.at(column) : QString();
}

void ListModel::setCell(int row, int column, const QString& text)
{
    // Unlike Cell, writing is limited to columns below columns_.
    if (row < 0 || row >= rows_.size() || column < 0 || column >= columns_) return;
    QStringList& r = rows_[row];
    while (r.size() <= column) r << QString();
    r[column] = text;
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

void ListModel::setRows(Rows rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    // Each row is padded inside the reset, so views never see a short row.
    for (QStringList& r : rows_)
        while (r.size() < columns_) r << QString();
    endResetModel();
}

void ListModel::setAlignment(int column, Qt::Alignment a) { align_.insert(column, a); }

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant ListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return Cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        auto it = align_.constFind(index.column());
        // Vertical centring is added to the stored horizontal alignment. A column without an entry
        // gives no alignment.
        if (it != align_.constEnd()) return int(it.value() | Qt::AlignVCenter);
    }
    return {};
}

QVariant ListModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Sections without a heading fall back to Qt's default numbering.
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section < headings_.size()) return headings_.at(section);
    return QAbstractTableModel::headerData(section, o, role);
}

bool PopulateListBox(ListModel* list, Database* db, const QString& sql, const QVariantList& params)
{
    bool ok = false;
    Rows rows = db->select(sql, params, &ok);
    // On failure the list keeps its old rows, and the error stays readable from db.
    if (!ok) return false;
    list->setRows(std::move(rows));
    return true;
}

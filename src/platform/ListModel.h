#pragma once
// A list of text rows behind a view: the program's lists (visible or hidden) are these models,
// so that a catalogue of many thousand movies fills and scrolls at once.
#include "platform/Database.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(int columns, QObject* parent = nullptr);

    void setHeadings(const QStringList& headings);
    int ColumnCount() const { return columns_; }

    // The classic list operations.
    void DeleteAllRows();
    void AddRow(const QString& first);
    void AddRow(const QStringList& cells);
    void RemoveRow(int row);
    int ListCount() const { return int(rows_.size()); }
    int LastIndex() const { return int(rows_.size()) - 1; }
    QString Cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    const QStringList& rowCells(int row) const { return rows_.at(row); }

    // Replaces every row at once (one reset, no per-row signals).
    void setRows(Rows rows);
    const Rows& rows() const { return rows_; }

    // Optional per-cell alignment by column.
    void setAlignment(int column, Qt::Alignment a);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    int columns_;
    Rows rows_;
    QStringList headings_;
    QHash<int, Qt::Alignment> align_;
};

// Fills a list with the rows of a query (every value bound); false with the database's error set.
bool PopulateListBox(ListModel* list, Database* db, const QString& sql, const QVariantList& params = {});

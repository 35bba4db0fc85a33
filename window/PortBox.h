#pragma once
// The port box: a drop-down whose list shows each port with its description and is read
// again each time it opens, while the box itself shows and keeps just the port name.
#include "base/Seams.h"

#include <QComboBox>
#include <QStyledItemDelegate>
#include <functional>

class PortBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int DescriptionRole = Qt::UserRole + 1;

    explicit PortBox(QWidget* parent = nullptr);

    // Replaces the list, keeping the text shown; the list grows as wide as its longest
    // entry, the box keeps its size.
    void SetPorts(const QList<SerialPortEntry>& ports);
    // What item `index` shows in the list.
    QString ListText(int index) const;
    // The list's width for its longest entry.
    int ListWidth() const;

    // Runs just before the list opens: the port list is read again there.
    std::function<void()> aboutToOpen;

    void showPopup() override;
};

// Draws a port's item as "name — description".
class PortItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

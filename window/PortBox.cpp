/*
 * A combo box keeps each port's name as the item text and its description under a role of its own.
 * The delegate that draws the list and the code that measures it both take their text from TextOf,
 * so the width fits what is drawn.
 */
#include "window/PortBox.h"

#include "link/PortList.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyle>

namespace {

QString TextOf(const QModelIndex& index)
{
    return PortItemText({index.data(Qt::DisplayRole).toString(), index.data(PortBox::DescriptionRole).toString()});
}

} // namespace

PortBox::PortBox(QWidget* parent) : QComboBox(parent)
{
    view()->setItemDelegate(new PortItemDelegate(view()));
    // A long device path is cut in the box: the tooltip holds all of it.
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) { setToolTip(text); });
}

void PortBox::SetPorts(const QList<SerialPortEntry>& ports)
{
    const QString shown = currentText();
    // Refilling changes the current item several times; with signals blocked no listener sees
    // those steps, so the tooltip is set by hand below.
    const QSignalBlocker blocker(this);
    clear();
    for (const SerialPortEntry& port : ports) {
        addItem(port.name);
        setItemData(count() - 1, port.description, DescriptionRole);
        setItemData(count() - 1, PortItemText(port), Qt::ToolTipRole);
    }
    const int index = findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A port that is gone gives -1, and an editable box then gets its old text back.
    setCurrentIndex(index);
    if (index < 0 && isEditable())
        setEditText(shown);
    setToolTip(currentText());
    view()->setMinimumWidth(std::max(ListWidth(), width()));
}

QString PortBox::ListText(int index) const
{
    return TextOf(model()->index(index, modelColumn(), rootModelIndex()));
}

int PortBox::ListWidth() const
{
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(ListText(i)));
    // The item's own margins, the list's frame and a scroll bar that a long list shows.
    const int margins = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view()) + 16;
    return widest + margins + 2 * view()->frameWidth() + view()->verticalScrollBar()->sizeHint().width();
}

void PortBox::showPopup()
{
    // Calling an empty std::function would throw.
    if (aboutToOpen)
        aboutToOpen();
    QComboBox::showPopup();
}

void PortItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The base class has just filled in the bare name, so this must come after it.
    option->text = TextOf(index);
}

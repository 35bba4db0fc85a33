/*
 * Presents the log's text box to assistive technology through Qt's text interface. Qt asks Factory
 * for an interface, and the object it returns keeps no text or selection of its own: each query
 * goes to the widget. Offsets from outside are turned into line and column by the widget's
 * PositionOf, and answers go back through OffsetOf. Screen coordinates are mapped to and from the
 * viewport here.
 */
#include "polling/TRichEditAccessible.h"

#include "polling/TRichEdit.h"

#include <QAccessibleWidget>
#include <algorithm>

namespace {

class TRichEditAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role names a text field; state() adds that it is read-only.
    explicit TRichEditAccessible(TRichEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    TRichEdit* Edit() const { return static_cast<TRichEdit*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The text interface is a second base class, so the pointer must be cast to that base
        // before it becomes void*; returning plain this would give the wrong address.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Edit()->toPlainText();
        return QAccessibleWidget::text(t);
    }

    // Selection: one range at most.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !Edit()->HasSelection())
            return;
        *startOffset = Edit()->OffsetOf(std::min(Edit()->Anchor(), Edit()->Cursor()));
        *endOffset = Edit()->OffsetOf(std::max(Edit()->Anchor(), Edit()->Cursor()));
    }
    int selectionCount() const override { return Edit()->HasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override
    {
        // A selection is removed by letting both ends meet at the cursor, which therefore stays
        // where it is.
        Edit()->SetSelection(Edit()->Cursor(), Edit()->Cursor());
    }
    void setSelection(int, int startOffset, int endOffset) override
    {
        // The end offset becomes the cursor, so a start greater than the end gives a backward
        // selection.
        Edit()->SetSelection(Edit()->PositionOf(startOffset), Edit()->PositionOf(endOffset));
    }

    int cursorPosition() const override { return Edit()->OffsetOf(Edit()->Cursor()); }
    void setCursorPosition(int position) override
    {
        const TRichEdit::Position p = Edit()->PositionOf(position);
        Edit()->SetSelection(p, p);
    }

    QString text(int startOffset, int endOffset) const override
    {
        return Edit()->TextBetween(startOffset, endOffset);
    }
    int characterCount() const override { return Edit()->CharacterCount(); }

    QRect characterRect(int offset) const override
    {
        const TRichEdit::Position p = Edit()->PositionOf(offset);
        const QRect line = Edit()->LineRect(p.line);
        const QFontMetrics metrics = Edit()->fontMetrics();
        const QString text = Edit()->Line(p.line);
        const int left = metrics.horizontalAdvance(text, p.column);
        // At the end of a line there is no character to measure, so the rectangle is one pixel
        // wide, like a caret.
        const int width = p.column < text.size() ? metrics.horizontalAdvance(text.at(p.column)) : 1;
        const QRect local(line.left() + left, line.top(), width, line.height());
        // The line rectangle is relative to the viewport, not to the whole widget with its frame,
        // so the viewport does the mapping.
        return QRect(Edit()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Edit()->OffsetOf(Edit()->PositionAt(Edit()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int) override
    {
        Edit()->ScrollToLine(Edit()->PositionOf(startIndex).line);
    }

    // Every line is one run of one colour; a line's separator belongs to its line.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        if (Edit()->LineCount() == 0 || offset < 0 || offset >= characterCount())
            return QString();
        const int line = Edit()->PositionOf(offset).line;
        *startOffset = Edit()->OffsetOf({line, 0});
        *endOffset = std::min(characterCount(), Edit()->OffsetOf({line, int(Edit()->Line(line).size())}) + 1);
        const QColor colour = Edit()->LineColour(line);
        return QStringLiteral("color:rgb(%1,%2,%3);").arg(colour.red()).arg(colour.green()).arg(colour.blue());
    }
};

// Returns null for other classes, which leaves them to the other factories. The interface is
// created with new and handed to Qt.
QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("TRichEdit") && object && object->isWidgetType())
        return new TRichEditAccessible(static_cast<TRichEdit*>(object));
    return nullptr;
}

} // namespace

void InstallTRichEditAccessibility()
{
    // Shared by all boxes, so the factory is registered once however many are built.
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(Factory);
    }
}

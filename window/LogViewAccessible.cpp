/*
 * Answers questions about the log from assistive technology by translating between Qt's flat
 * character offsets and the widget's line and column positions. Once registered, Factory wraps a
 * LogView in an accessible object that holds no text of its own and reads the widget on every
 * call. Character, word, sentence and line lookups run Qt's own rules on a TextExcerpt cut from
 * the lines near the offset, so Qt need not scan the whole log for a nearby answer. Around widens
 * that excerpt until text outside it can no longer change the answer, and LookupNeverEnds screens
 * out the searches that would loop.
 */
#include "window/LogViewAccessible.h"

#include "window/LogView.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <utility>

namespace {

enum class Side { Before, At, After };

class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewAccessible(LogView* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // The cast holds because the constructor accepts nothing but a LogView.
    LogView* Edit() const { return static_cast<LogView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // With two base classes the text interface has an address of its own inside the object, so
        // the pointer must be converted before it becomes a void*.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The role given to the constructor is editable text, so the state has to say that typing
        // is refused.
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // The value is the entire log joined anew on each call; the other kinds of text come from
        // the base class.
        if (t == QAccessible::Value)
            return Edit()->toPlainText();
        return QAccessibleWidget::text(t);
    }

    // Selection: one range at most.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // The anchor lies after the cursor when the selection was made backwards, so the two are
        // ordered by line, then column: anchor {5,3} and cursor {2,0} report the range from {2,0}
        // to {5,3}.
        if (selectionIndex != 0 || !Edit()->HasSelection())
            return;
        *startOffset = Edit()->OffsetOf(std::min(Edit()->Anchor(), Edit()->Cursor()));
        *endOffset = Edit()->OffsetOf(std::max(Edit()->Anchor(), Edit()->Cursor()));
    }
    int selectionCount() const override { return Edit()->HasSelection() ? 1 : 0; }
    // There is one range at most, so adding a selection replaces the present one.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // Moves the anchor to the cursor, which leaves the caret where it was.
    void removeSelection(int) override { Edit()->SetSelection(Edit()->Cursor(), Edit()->Cursor()); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        // The start becomes the anchor and the end the cursor, so the caret lands at endOffset.
        Edit()->SetSelection(Edit()->PositionOf(startOffset), Edit()->PositionOf(endOffset));
    }

    int cursorPosition() const override { return Edit()->OffsetOf(Edit()->Cursor()); }
    void setCursorPosition(int position) override
    {
        const LogView::Position p = Edit()->PositionOf(position);
        Edit()->SetSelection(p, p);
    }

    QString text(int startOffset, int endOffset) const override { return Edit()->TextBetween(startOffset, endOffset); }
    int characterCount() const override { return Edit()->CharacterCount(); }

    QRect characterRect(int offset) const override
    {
        // CharacterRect answers in viewport coordinates, so the viewport, not the widget around
        // it, does the mapping to the screen.
        const QRect local = Edit()->CharacterRect(Edit()->PositionOf(offset));
        return QRect(Edit()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return Edit()->OffsetOf(Edit()->PositionAt(Edit()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int) override { Edit()->ScrollToLine(Edit()->PositionOf(startIndex).line); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        return Around(Side::Before, offset, type, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        return Around(Side::At, offset, type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        return Around(Side::After, offset, type, startOffset, endOffset);
    }

    // A line break ends every character, word, sentence and line, so the answer near
    // an offset lies in the lines around it. They are asked first, a few more each time
    // the answer reaches their edge, where the lines beyond could change it.
    QString Around(Side side, int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const
    {
        const LogView* edit = Edit();
        const int count = edit->CharacterCount();
        if (type == QAccessible::NoBoundary || offset < -1 || offset > count || edit->LineCount() == 0) {
            // The whole text, or nothing: as Qt answers for any text.
            const bool whole = type == QAccessible::NoBoundary && side == Side::At;
            // An empty excerpt still goes through Qt's lookup, which then sets both offsets for
            // the caller.
            return Ask(TextExcerpt(whole ? edit->toPlainText() : QString()), side, offset, type, startOffset,
                       endOffset);
        }
        // Resolved against the whole log here, because -1 handed to an excerpt would mean the end
        // of that excerpt.
        if (offset == -1)
            offset = count;
        const int line = edit->PositionOf(offset).line;
        for (int reach = 2;; reach *= 2) {
            const int first = std::max(0, line - reach);
            const int last = std::min(edit->LineCount() - 1, line + reach);
            const int from = edit->OffsetOf({first, 0});
            // The last line's own line feed is left out, so an answer running to the end of that
            // line touches the edge and asks for more lines.
            const int to = edit->OffsetOf({last, int(edit->Line(last).size())});
            const QString excerpt = edit->TextBetween(from, to);
            // Only at the log's own start or end can Qt's rules go on for ever: the
            // lines around any other offset neither start nor end the excerpt there.
            if (side == Side::At && LookupNeverEnds(excerpt, offset - from, type)) {
                *startOffset = *endOffset = -1;
                return QString();
            }
            int start = -1, end = -1;
            const QString found = Ask(TextExcerpt(excerpt), side, offset - from, type, &start, &end);
            // An answer that reaches an edge of these lines, or no answer, holds only
            // where that edge is the log's own start or end.
            const bool atStart = first == 0, atEnd = last == edit->LineCount() - 1;
            bool settled = false;
            if (start < 0 && end < 0) // nothing at an offset comes from the offset alone
                settled = side == Side::Before ? atStart : side == Side::After ? atEnd : true;
            else
                settled = (atStart || start > 0) && (atEnd || (end >= 0 && end < to - from));
            // Offsets found in the excerpt are shifted back into the log: with from at 500, a
            // start of 12 becomes 512. A negative offset means none and must not be shifted.
            if (settled) {
                *startOffset = start < 0 ? start : start + from;
                *endOffset = end < 0 ? end : end + from;
                return found;
            }
        }
    }

    // TextExcerpt overrides none of these three lookups, so Qt's default versions run and read the
    // excerpt through its text and characterCount.
    static QString Ask(const TextExcerpt& excerpt, Side side, int offset, QAccessible::TextBoundaryType type,
                       int* startOffset, int* endOffset)
    {
        switch (side) {
        case Side::Before: return excerpt.textBeforeOffset(offset, type, startOffset, endOffset);
        case Side::At: return excerpt.textAtOffset(offset, type, startOffset, endOffset);
        case Side::After: return excerpt.textAfterOffset(offset, type, startOffset, endOffset);
        }
        return QString();
    }

    // Every line is one run of one colour; a line's separator belongs to its line.
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        if (Edit()->LineCount() == 0 || offset < 0 || offset >= characterCount())
            return QString();
        // A line "abc" starting at offset 10 gives the range 10 to 14, its line feed included. The
        // last line has no line feed, so its end is held to the character count.
        const int line = Edit()->PositionOf(offset).line;
        *startOffset = Edit()->OffsetOf({line, 0});
        *endOffset = std::min(characterCount(), Edit()->OffsetOf({line, int(Edit()->Line(line).size())}) + 1);
        const QColor colour = Edit()->LineColour(line);
        return QStringLiteral("color:rgb(%1,%2,%3);").arg(colour.red()).arg(colour.green()).arg(colour.blue());
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object)
{
    // The match on the class name is what makes the cast valid, so renaming LogView means changing
    // this string too. Returning null leaves other objects to Qt's other factories.
    if (className == QLatin1String("LogView") && object && object->isWidgetType())
        return new LogViewAccessible(static_cast<LogView*>(object));
    return nullptr;
}

} // namespace

TextExcerpt::TextExcerpt(QString text) : text_(std::move(text))
{
}

QString TextExcerpt::text(int startOffset, int endOffset) const
{
    // mid takes a length, not an end: offsets 3 and 7 give four characters.
    return text_.mid(startOffset, endOffset - startOffset);
}

int TextExcerpt::characterCount() const
{
    return int(text_.size());
}

void TextExcerpt::selection(int, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
}

QRect TextExcerpt::characterRect(int) const
{
    return QRect();
}

QString TextExcerpt::attributes(int, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    return QString();
}

bool LookupNeverEnds(const QString& text, int offset, QAccessible::TextBoundaryType type)
{
    if (offset == -1)
        offset = int(text.size());
    // Searches for other boundary types, or from inside the text, do end.
    if ((type != QAccessible::WordBoundary && type != QAccessible::SentenceBoundary)
        || (offset != 0 && offset != text.size()))
        return false;
    QTextBoundaryFinder finder(
        type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence, text);
    finder.setPosition(offset);
    const bool edge = finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
    // For words, "abc" has an edge at both ends: the lookup at 0 ends, the one at 3 does not. In "
    // abc" there is no edge at 0, so that lookup never ends. An empty text counts as its own end,
    // has no edge and gives false.
    return offset == text.size() ? edge : !edge;
}

// Qt keeps the interface it first creates for an object, so this has to run before the log is
// first queried. Later calls do nothing.
void InstallLogViewAccessibility()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(Factory);
    }
}

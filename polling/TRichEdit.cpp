/*
 * Stores the log as one growing byte buffer with parallel per-line tables, and paints, selects and
 * copies from them. AddLine fills the tables, and LineBytes, Line and LineLength read them back by
 * index. Places in the text exist in two forms, a line and column or one flat offset that counts a
 * separator between lines, and OffsetOf and PositionOf convert between the two. Mouse and key
 * input becomes a Position, passes through MoveCursor or SetSelection, and ends in a repaint and a
 * notice to assistive technology. The vertical scroll bar counts lines, the horizontal one pixels.
 */
#include "polling/TRichEdit.h"

#include "polling/TRichEditAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {

// Pixels between the viewport's edge and the text. Painting, LineRect and PositionAt all use it,
// so that a click lands on the character drawn there.
constexpr int Margin = 3;

} // namespace

TRichEdit::TRichEdit(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent draws only highlights and text, so the viewport has to be filled with the base
    // colour beforehand.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Done here so that the factory is in place before a box is first asked for its accessible
    // interface; further boxes repeat the call without effect.
    InstallTRichEditAccessibility();
}

void TRichEdit::AddLine(const QString& text, const QColor& colour)
{
    // Line breaks inside the text would split one line in two; they stand as blanks.
    QString line = text;
    // Replaced one for one, so "a\r\nb" becomes "a", two blanks and "b". The offset arithmetic
    // counts on line feeds standing only between lines.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = line.toUtf8();

    // rgb() leaves out the alpha channel, so colours that differ only in transparency share one
    // entry.
    const QRgb rgb = colour.rgb();
    auto known = std::find(colours_.begin(), colours_.end(), rgb);
    // An index is stored in one byte, which allows entries 0 to 255.
    if (known == colours_.end() && colours_.size() < 256) {
        colours_.push_back(rgb);
        known = colours_.end() - 1;
    } else if (known == colours_.end()) {
        known = colours_.end() - 1; // the log uses four colours; past 256 the last one stands
    }

    // Both starts are the totals before this line, so they must be stored before text_ and chars_
    // grow. After "ab" and "é" the byte starts are 0 and 2 with 4 bytes in all, the character
    // starts 0 and 2 with 3 characters.
    lineStart_.push_back(uint32_t(text_.size()));
    charStart_.push_back(chars_);
    colourIndex_.push_back(uint8_t(known - colours_.begin()));
    text_.append(bytes.constData(), size_t(bytes.size()));
    // Counts UTF-16 units, not the UTF-8 bytes just appended, because columns and offsets are in
    // those units.
    chars_ += uint32_t(line.size());
    widest_ = std::max(widest_, fontMetrics().horizontalAdvance(line));

    // The range must grow first: a scroll bar limits its value to the current maximum, and the new
    // line would stay out of view.
    UpdateScrollBars();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
    if (QAccessible::isActive()) {
        // After the first line the insertion is its separator and the line.
        const QString inserted = (LineCount() > 1 ? QStringLiteral("\n") : QString()) + line;
        // The count already includes the new line, so taking off the inserted length gives where
        // it began. With "ab" present and "cd" added, the count is 5, the insertion "\ncd" is 3
        // long and the offset is 2.
        QAccessibleTextInsertEvent event(this, CharacterCount() - int(inserted.size()), inserted);
        QAccessible::updateAccessibility(&event);
    }
}

// Clearing alone would keep the capacity, so each container is also asked to give its memory back.
// The colour table stays, and later lines go on using its entries. The selection is reset
// directly, so one text update is reported and no selection event.
void TRichEdit::clear()
{
    text_.clear();
    text_.shrink_to_fit();
    for (auto* offsets : {&lineStart_, &charStart_}) {
        offsets->clear();
        offsets->shrink_to_fit();
    }
    colourIndex_.clear();
    colourIndex_.shrink_to_fit();
    chars_ = 0;
    widest_ = 0;
    anchor_ = cursor_ = Position{};
    UpdateScrollBars();
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::TextUpdated);
        QAccessible::updateAccessibility(&event);
    }
}

// The index must be in range. The view points into text_ and is valid only until the next AddLine
// or clear. A line ends where the next one starts, the last one at the end of the buffer.
std::string_view TRichEdit::LineBytes(int index) const
{
    const size_t start = lineStart_[size_t(index)];
    const size_t end = size_t(index) + 1 < lineStart_.size() ? lineStart_[size_t(index) + 1] : text_.size();
    return std::string_view(text_).substr(start, end - start);
}

// Works from the character starts alone, without decoding the text; the index must be in range.
int TRichEdit::LineLength(int index) const
{
    const uint32_t end = size_t(index) + 1 < charStart_.size() ? charStart_[size_t(index) + 1] : chars_;
    return int(end - charStart_[size_t(index)]);
}

QString TRichEdit::Line(int index) const
{
    if (index < 0 || index >= LineCount())
        return QString();
    const std::string_view bytes = LineBytes(index);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QColor TRichEdit::LineColour(int index) const
{
    if (index < 0 || index >= LineCount())
        return QColor();
    return QColor(colours_[colourIndex_[size_t(index)]]);
}

QString TRichEdit::toPlainText() const
{
    return TextBetween(0, CharacterCount());
}

// Between n lines stand n - 1 separators: "ab" and "c" give 3 + 2 - 1 = 4. An empty box is handled
// apart, as the formula would give -1.
int TRichEdit::CharacterCount() const
{
    return LineCount() == 0 ? 0 : int(chars_) + LineCount() - 1;
}

int TRichEdit::OffsetOf(Position position) const
{
    if (LineCount() == 0)
        return 0;
    const int line = std::clamp(position.line, 0, LineCount() - 1);
    return int(charStart_[size_t(line)]) + line + std::clamp(position.column, 0, LineLength(line));
}

TRichEdit::Position TRichEdit::PositionOf(int offset) const
{
    if (LineCount() == 0)
        return {};
    offset = std::clamp(offset, 0, CharacterCount());
    // The last line whose first character is at or before the offset; each earlier
    // line adds one separator.
    int low = 0, high = LineCount() - 1;
    while (low < high) {
        // Rounded up so that low = mid makes progress when only two lines are left; rounded down,
        // the loop would not end.
        const int mid = (low + high + 1) / 2;
        if (int(charStart_[size_t(mid)]) + mid <= offset)
            low = mid;
        else
            high = mid - 1;
    }
    return {low, std::min(offset - int(charStart_[size_t(low)]) - low, LineLength(low))};
}

// The end offset is exclusive, and offsets outside the text are clamped by PositionOf. With "ab"
// and "c", the range 1 to 4 gives "b", a line feed and "c".
QString TRichEdit::TextBetween(int startOffset, int endOffset) const
{
    if (startOffset >= endOffset || LineCount() == 0)
        return QString();
    const Position from = PositionOf(startOffset);
    const Position to = PositionOf(endOffset);
    QString result;
    for (int line = from.line; line <= to.line; ++line) {
        const QString text = Line(line);
        const int begin = line == from.line ? from.column : 0;
        const int end = line == to.line ? to.column : int(text.size());
        result += text.mid(begin, end - begin);
        if (line != to.line)
            result += QLatin1Char('\n');
    }
    return result;
}

// Clamps both ends, so callers may pass positions beyond the text. The cursor may lie before the
// anchor, and that order is kept for later extending. Does not scroll; MoveCursor adds that.
void TRichEdit::SetSelection(Position anchor, Position cursor)
{
    auto clampPosition = [this](Position p) {
        if (LineCount() == 0)
            return Position{};
        p.line = std::clamp(p.line, 0, LineCount() - 1);
        p.column = std::clamp(p.column, 0, LineLength(p.line));
        return p;
    };
    anchor_ = clampPosition(anchor);
    cursor_ = clampPosition(cursor);
    viewport()->update();
    NotifySelection();
}

// Positions compare by line first, then by column, so min and max put a backward selection in text
// order.
QString TRichEdit::SelectedText() const
{
    return TextBetween(OffsetOf(std::min(anchor_, cursor_)), OffsetOf(std::max(anchor_, cursor_)));
}

void TRichEdit::selectAll()
{
    if (LineCount() == 0)
        return;
    SetSelection({0, 0}, {LineCount() - 1, LineLength(LineCount() - 1)});
}

void TRichEdit::copy() const
{
    // With nothing selected the clipboard keeps what it holds.
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText());
}

int TRichEdit::LineHeight() const
{
    return fontMetrics().height();
}

int TRichEdit::FirstVisibleLine() const
{
    return verticalScrollBar()->value();
}

// Counts whole lines only: a height of 106 with lines of 16 gives 100 / 16 = 6. At least 1, so
// that paging still moves in a very low view.
int TRichEdit::VisibleLineCount() const
{
    return std::max(1, (viewport()->height() - 2 * Margin) / LineHeight());
}

void TRichEdit::UpdateScrollBars()
{
    verticalScrollBar()->setPageStep(VisibleLineCount());
    // The last position shows a full page: 50 lines with 6 in view scroll from 0 to 44.
    verticalScrollBar()->setRange(0, std::max(0, LineCount() - VisibleLineCount()));
    const int viewWidth = viewport()->width() - 2 * Margin;
    horizontalScrollBar()->setPageStep(viewWidth);
    horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth() * 4);
    horizontalScrollBar()->setRange(0, std::max(0, widest_ - viewWidth));
}

void TRichEdit::ScrollToLine(int line)
{
    QScrollBar* bar = verticalScrollBar();
    if (line < bar->value())
        bar->setValue(line);
    else if (line >= bar->value() + VisibleLineCount())
        bar->setValue(line - VisibleLineCount() + 1);
}

// In viewport coordinates; a line scrolled out of view gets a rectangle outside the viewport.
QRect TRichEdit::LineRect(int line) const
{
    const int y = Margin + (line - FirstVisibleLine()) * LineHeight();
    return QRect(Margin - horizontalScrollBar()->value(), y, std::max(widest_, viewport()->width()), LineHeight());
}

// Takes x from the start of the line's text and picks the nearer gap between characters. With
// characters 10 wide, x = 14 is past 5 but before 15, so the column is 1.
int TRichEdit::ColumnAt(int line, int x) const
{
    const QString text = Line(line);
    const QFontMetrics metrics = fontMetrics();
    int previous = 0;
    for (int column = 1; column <= text.size(); ++column) {
        const int advance = metrics.horizontalAdvance(text, column);
        if (x < (previous + advance) / 2)
            return column - 1;
        previous = advance;
    }
    return int(text.size());
}

TRichEdit::Position TRichEdit::PositionAt(const QPoint& point) const
{
    if (LineCount() == 0)
        return {};
    const int row = (point.y() - Margin) / LineHeight() + FirstVisibleLine();
    // A point above the viewport names the line before the first visible one, so a drag upwards
    // makes MoveCursor scroll back line by line.
    if (point.y() < Margin || row < 0)
        return {std::max(0, FirstVisibleLine() - (point.y() < 0 ? 1 : 0)), 0};
    if (row >= LineCount())
        return {LineCount() - 1, LineLength(LineCount() - 1)};
    return {row, ColumnAt(row, point.x() - Margin + horizontalScrollBar()->value())};
}

void TRichEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QFontMetrics metrics = fontMetrics();
    const int first = FirstVisibleLine();
    // One line more than fits whole, so that a partly visible row at the bottom is drawn too. In
    // an empty box this is -1 and nothing is drawn.
    const int last = std::min(LineCount() - 1, first + VisibleLineCount());
    const int x = Margin - horizontalScrollBar()->value();
    const Position from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    const QPalette& pal = palette();
    for (int line = first; line <= last; ++line) {
        const int top = Margin + (line - first) * LineHeight();
        const QString text = Line(line);
        if (HasSelection() && line >= from.line && line <= to.line) {
            const int begin = line == from.line ? from.column : 0;
            const int end = line == to.line ? to.column : int(text.size());
            const int left = metrics.horizontalAdvance(text, begin);
            // A selected line break shows as a little space after the text.
            const int right = metrics.horizontalAdvance(text, end) + (line != to.line ? metrics.averageCharWidth() : 0);
            // Filled before the text is drawn, which would otherwise be covered.
            painter.fillRect(QRect(x + left, top, right - left, LineHeight()),
                             pal.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
        }
        painter.setPen(LineColour(line));
        painter.drawText(x, top + metrics.ascent(), text);
    }
}

void TRichEdit::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Read before the range changes, because afterwards the old value may no longer equal the
    // maximum. A view at the end stays there.
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    UpdateScrollBars();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void TRichEdit::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The recorded width belongs to the old font, so each line is decoded and measured again; the
    // cost grows with the length of the log.
    if (event->type() == QEvent::FontChange) {
        widest_ = 0;
        for (int line = 0; line < LineCount(); ++line)
            widest_ = std::max(widest_, fontMetrics().horizontalAdvance(Line(line)));
        UpdateScrollBars();
    }
}

// Extending keeps the anchor; otherwise both ends meet at the cursor and the selection is empty.
// Scrolling uses cursor_, which SetSelection has clamped.
void TRichEdit::MoveCursor(Position cursor, bool extend)
{
    SetSelection(extend ? anchor_ : cursor, cursor);
    ScrollToLine(cursor_.line);
}

void TRichEdit::NotifySelection()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextSelectionEvent event(this, OffsetOf(std::min(anchor_, cursor_)),
                                        OffsetOf(std::max(anchor_, cursor_)));
    event.setCursorPosition(OffsetOf(cursor_));
    QAccessible::updateAccessibility(&event);
}

void TRichEdit::mousePressEvent(QMouseEvent* event)
{
    // Other buttons leave the selection alone, so a right click can open the menu and copy it.
    if (event->button() != Qt::LeftButton)
        return;
    MoveCursor(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TRichEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        MoveCursor(PositionAt(event->position().toPoint()), true);
}

void TRichEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click selects the whole line, the unit of the log.
    if (event->button() != Qt::LeftButton || LineCount() == 0)
        return;
    const int line = PositionAt(event->position().toPoint()).line;
    SetSelection({line, 0}, {line, LineLength(line)});
}

void TRichEdit::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    // The cases below look up line lengths without a range check, so an empty box must leave here.
    if (LineCount() == 0)
        return;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    Position p = cursor_;
    switch (event->key()) {
    case Qt::Key_Up: p.line = std::max(0, p.line - 1); break;
    case Qt::Key_Down: p.line = std::min(LineCount() - 1, p.line + 1); break;
    case Qt::Key_PageUp: p.line = std::max(0, p.line - VisibleLineCount()); break;
    case Qt::Key_PageDown: p.line = std::min(LineCount() - 1, p.line + VisibleLineCount()); break;
    case Qt::Key_Left:
        if (p.column > 0)
            --p.column;
        else if (p.line > 0)
            p = {p.line - 1, LineLength(p.line - 1)};
        break;
    case Qt::Key_Right:
        if (p.column < LineLength(p.line))
            ++p.column;
        else if (p.line + 1 < LineCount())
            p = {p.line + 1, 0};
        break;
    case Qt::Key_Home: p = control ? Position{0, 0} : Position{p.line, 0}; break;
    case Qt::Key_End:
        p = control ? Position{LineCount() - 1, LineLength(LineCount() - 1)} : Position{p.line, LineLength(p.line)};
        break;
    default:
        // Typing is refused: the log is written by the station only.
        event->ignore();
        return;
    }
    // Up, Down and paging bring the column of the old line along. From column 40 to a line of 12
    // characters it becomes 12, and the next move starts from 12.
    p.column = std::min(p.column, LineLength(p.line));
    MoveCursor(p, extend);
}

void TRichEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &TRichEdit::copy);
    copyAction->setEnabled(HasSelection());
    copyAction->setShortcut(QKeySequence::Copy);
    QAction* all = menu.addAction(tr("Select &All"), this, &TRichEdit::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

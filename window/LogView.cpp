/*
 * Stores a coloured log in packed form and paints only the lines in view. The lines' UTF-8 bytes
 * stand end to end in text_, with one table of byte starts and one of UTF-16 character starts;
 * AddLine extends them in step and clear empties them together. Selection, copying and
 * accessibility use offsets into the whole text, where one separator stands between two lines;
 * OffsetOf and PositionOf convert these to and from line and column. Mouse and keys end in
 * SetSelection, and Layout supplies the shaped lines that painting and hit testing share.
 */
#include "window/LogView.h"

#include "window/LogViewAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int Margin = 3;
// Layouts kept for the lines in view: more than a tall window shows.
constexpr int KeptLayouts = 256;
// Wider than any log line, so a line is never broken.
constexpr qreal UnboundedWidth = 1 << 22;

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent), layouts_(KeptLayouts)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    InstallLogViewAccessibility();
}

void LogView::AddLine(const QString& text, const QColor& colour)
{
    // Line breaks inside the text would split one line in two; they stand as blanks.
    QString line = text;
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray bytes = line.toUtf8();

    const QRgb rgb = colour.rgb();
    auto known = std::find(colours_.begin(), colours_.end(), rgb);
    // Each line stores its colour as a one-byte index into this table, hence the limit of 256
    // entries.
    if (known == colours_.end() && colours_.size() < 256) {
        colours_.push_back(rgb);
        known = colours_.end() - 1;
    } else if (known == colours_.end()) {
        known = colours_.end() - 1; // the log uses four colours; past 256 the last one stands
    }

    // Both starts are noted before the text is appended. After the lines "ab" and "é" the next
    // line starts at byte 4 but at character 3, since "é" takes two bytes in UTF-8.
    lineStart_.push_back(uint32_t(text_.size()));
    charStart_.push_back(chars_);
    colourIndex_.push_back(uint8_t(known - colours_.begin()));
    text_.append(bytes.constData(), size_t(bytes.size()));
    chars_ += uint32_t(line.size());
    widest_ = std::max(widest_, fontMetrics().horizontalAdvance(line));

    // The range must grow first: setValue clamps to the present maximum, and the new line would
    // stay out of view.
    UpdateScrollBars();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
    if (QAccessible::isActive()) {
        // After the first line the insertion is its separator and the line.
        const QString inserted = (LineCount() > 1 ? QStringLiteral("\n") : QString()) + line;
        // The insertion begins where the old text ended. With "ab" in the log and "cd" added, the
        // count is 5 and the inserted text 3 characters long, so the position is 2.
        QAccessibleTextInsertEvent event(this, CharacterCount() - int(inserted.size()), inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void LogView::clear()
{
    text_.clear();
    // clear alone keeps the capacity; this asks for the memory of a long log to be given back.
    text_.shrink_to_fit();
    for (auto* offsets : {&lineStart_, &charStart_}) {
        offsets->clear();
        offsets->shrink_to_fit();
    }
    colourIndex_.clear();
    colourIndex_.shrink_to_fit();
    // Layouts are kept by line number, so an old one would be drawn for a new line with the same
    // number.
    layouts_.clear();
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

std::string_view LogView::LineBytes(int index) const
{
    const size_t start = lineStart_[size_t(index)];
    // The last line has no next start and runs to the end of the bytes.
    const size_t end = size_t(index) + 1 < lineStart_.size() ? lineStart_[size_t(index) + 1] : text_.size();
    return std::string_view(text_).substr(start, end - start);
}

int LogView::LineLength(int index) const
{
    // The length comes from the character starts alone, in UTF-16 units and without decoding the
    // line.
    const uint32_t end = size_t(index) + 1 < charStart_.size() ? charStart_[size_t(index) + 1] : chars_;
    return int(end - charStart_[size_t(index)]);
}

QString LogView::Line(int index) const
{
    if (index < 0 || index >= LineCount())
        return QString();
    const std::string_view bytes = LineBytes(index);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QColor LogView::LineColour(int index) const
{
    if (index < 0 || index >= LineCount())
        return QColor();
    return QColor(colours_[colourIndex_[size_t(index)]]);
}

QString LogView::toPlainText() const
{
    return TextBetween(0, CharacterCount());
}

int LogView::CharacterCount() const
{
    // The separators are counted but not stored: "ab" and "cd" make 4 characters and 1 separator,
    // 5 in all.
    return LineCount() == 0 ? 0 : int(chars_) + LineCount() - 1;
}

int LogView::OffsetOf(Position position) const
{
    if (LineCount() == 0)
        return 0;
    const int line = std::clamp(position.line, 0, LineCount() - 1);
    return int(charStart_[size_t(line)]) + line + std::clamp(position.column, 0, LineLength(line));
}

LogView::Position LogView::PositionOf(int offset) const
{
    if (LineCount() == 0)
        return {};
    offset = std::clamp(offset, 0, CharacterCount());
    // The last line whose first character is at or before the offset; each earlier
    // line adds one separator.
    int low = 0, high = LineCount() - 1;
    while (low < high) {
        // The middle is rounded up so that low = mid always moves on; rounded down, two
        // neighbouring lines would loop for ever.
        const int mid = (low + high + 1) / 2;
        if (int(charStart_[size_t(mid)]) + mid <= offset)
            low = mid;
        else
            high = mid - 1;
    }
    return {low, std::min(offset - int(charStart_[size_t(low)]) - low, LineLength(low))};
}

QString LogView::TextBetween(int startOffset, int endOffset) const
{
    if (startOffset >= endOffset || LineCount() == 0)
        return QString();
    const Position from = PositionOf(startOffset);
    const Position to = PositionOf(endOffset);
    QString result;
    for (int line = from.line; line <= to.line; ++line) {
        const QString text = Line(line);
        // The first line is cut at its start and the last at its end; the lines between are taken
        // whole.
        const int begin = line == from.line ? from.column : 0;
        const int end = line == to.line ? to.column : int(text.size());
        result += text.mid(begin, end - begin);
        if (line != to.line)
            result += QLatin1Char('\n');
    }
    return result;
}

void LogView::SetSelection(Position anchor, Position cursor)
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

QString LogView::SelectedText() const
{
    // A selection made backwards has its cursor before its anchor, so the two are put in order
    // first.
    return TextBetween(OffsetOf(std::min(anchor_, cursor_)), OffsetOf(std::max(anchor_, cursor_)));
}

void LogView::selectAll()
{
    if (LineCount() == 0)
        return;
    SetSelection({0, 0}, {LineCount() - 1, LineLength(LineCount() - 1)});
}

void LogView::copy() const
{
    if (HasSelection())
        QApplication::clipboard()->setText(SelectedText());
}

int LogView::LineHeight() const
{
    return fontMetrics().height();
}

int LogView::FirstVisibleLine() const
{
    return verticalScrollBar()->value();
}

int LogView::VisibleLineCount() const
{
    // Counts whole lines only: a height of 206 with lines of 20 gives (206 - 6) / 20 = 10. It is
    // at least 1, so that the page keys still move in a very low window.
    return std::max(1, (viewport()->height() - 2 * Margin) / LineHeight());
}

void LogView::UpdateScrollBars()
{
    verticalScrollBar()->setPageStep(VisibleLineCount());
    // The vertical bar counts lines, not pixels: with 100 lines and 10 in view it runs from 0 to
    // 90.
    verticalScrollBar()->setRange(0, std::max(0, LineCount() - VisibleLineCount()));
    const int viewWidth = viewport()->width() - 2 * Margin;
    horizontalScrollBar()->setPageStep(viewWidth);
    horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth() * 4);
    horizontalScrollBar()->setRange(0, std::max(0, widest_ - viewWidth));
}

void LogView::ScrollToLine(int line)
{
    QScrollBar* bar = verticalScrollBar();
    if (line < bar->value())
        bar->setValue(line);
    else if (line >= bar->value() + VisibleLineCount())
        bar->setValue(line - VisibleLineCount() + 1);
}

QRect LogView::LineRect(int line) const
{
    const int y = Margin + (line - FirstVisibleLine()) * LineHeight();
    return QRect(Margin - horizontalScrollBar()->value(), y, std::max(widest_, viewport()->width()), LineHeight());
}

const QTextLayout& LogView::Layout(int line) const
{
    // The cache owns the layouts and may delete one when another is inserted, so a caller must not
    // hold the reference across calls for other lines.
    if (const QTextLayout* known = layouts_.object(line))
        return *known;
    auto* layout = new QTextLayout(Line(line), font());
    // The direction comes from the line's own text, as in a plain text edit; every
    // line starts at the left edge of the log.
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout->setTextOption(option);
    // Otherwise Qt drops most of the shaping at endLayout and has to do it again for drawing.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine row = layout->createLine();
    if (row.isValid()) {
        row.setLineWidth(UnboundedWidth);
        row.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    layouts_.insert(line, layout);
    return *layout;
}

int LogView::ColumnAt(int line, int x) const
{
    const QTextLine row = Layout(line).lineAt(0);
    return row.isValid() ? row.xToCursor(x) : 0;
}

QRect LogView::CharacterRect(Position p) const
{
    const QRect line = LineRect(p.line);
    if (LineCount() == 0)
        return QRect(line.left(), line.top(), 1, line.height());
    const QTextLayout& layout = Layout(p.line);
    const int column = std::clamp(p.column, 0, LineLength(p.line));
    // One cursor step can cover several UTF-16 units, as with a surrogate pair, so column + 1
    // could cut a character in half.
    const int next = layout.nextCursorPosition(column);
    // The character's glyphs, wherever the directions put them: a position at the edge
    // of a right-to-left run has no single x of its own.
    qreal from = std::numeric_limits<qreal>::max(), to = std::numeric_limits<qreal>::lowest();
    for (const QGlyphRun& run : layout.glyphRuns(column, next - column)) {
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
        for (qsizetype i = 0; i < positions.size() && i < advances.size(); ++i) {
            from = std::min(from, positions[i].x());
            to = std::max(to, positions[i].x() + advances[i].x());
        }
    }
    if (from > to) // past the end, or no glyph: a caret's width
        from = to = layout.lineAt(0).isValid() ? layout.lineAt(0).cursorToX(column) : 0;
    // Rounded outwards, so that the rectangle covers the whole glyph.
    const int left = int(std::floor(from)), right = int(std::ceil(to));
    return QRect(line.left() + left, line.top(), std::max(1, right - left), line.height());
}

LogView::Position LogView::PositionAt(const QPoint& point) const
{
    if (LineCount() == 0)
        return {};
    const int row = (point.y() - Margin) / LineHeight() + FirstVisibleLine();
    // A point above the view gives the line before the first visible one, so that a drag out of
    // the top scrolls up a line at each move. Within the top margin it is the first visible line
    // itself.
    if (point.y() < Margin || row < 0)
        return {std::max(0, FirstVisibleLine() - (point.y() < 0 ? 1 : 0)), 0};
    // Below the text the position is the end of the last line.
    if (row >= LineCount())
        return {LineCount() - 1, LineLength(LineCount() - 1)};
    return {row, ColumnAt(row, point.x() - Margin + horizontalScrollBar()->value())};
}

void LogView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QFontMetrics metrics = fontMetrics();
    const int first = FirstVisibleLine();
    // One line more than fits whole, so that a line cut off by the lower edge is painted too.
    const int last = std::min(LineCount() - 1, first + VisibleLineCount());
    const int x = Margin - horizontalScrollBar()->value();
    const Position from = std::min(anchor_, cursor_), to = std::max(anchor_, cursor_);
    const QColor highlight = palette().color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    for (int line = first; line <= last; ++line) {
        const int top = Margin + (line - first) * LineHeight();
        const QTextLayout& layout = Layout(line);
        const QTextLine row = layout.lineAt(0);
        if (!row.isValid())
            continue;
        // The layout paints the selected characters' background wherever the
        // directions put them; the text keeps its line's colour.
        QList<QTextLayout::FormatRange> selected;
        if (HasSelection() && line >= from.line && line <= to.line) {
            const int begin = line == from.line ? from.column : 0;
            const int end = line == to.line ? to.column : LineLength(line);
            if (end > begin) {
                QTextLayout::FormatRange range;
                range.start = begin;
                range.length = end - begin;
                range.format.setBackground(highlight);
                selected.append(range);
            }
            // A selected line break shows as a little space after the text.
            if (line != to.line)
                painter.fillRect(QRectF(x + row.naturalTextWidth(), top, metrics.averageCharWidth(), LineHeight()),
                                 highlight);
        }
        painter.setPen(LineColour(line));
        // Every row on the same baseline, whatever fallback font a character needs.
        layout.draw(&painter, QPointF(x, top + metrics.ascent() - row.ascent()), selected);
    }
}

void LogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Read before the range changes. With 100 lines, 10 in view and the bar at 90, a window shrunk
    // to 5 lines gets a maximum of 95; without the later setValue the newest lines would drop out
    // of view.
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    UpdateScrollBars();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Kept layouts are shaped in the old font, and the widest line can only be found by
        // measuring the whole log again.
        layouts_.clear();
        widest_ = 0;
        for (int line = 0; line < LineCount(); ++line)
            widest_ = std::max(widest_, fontMetrics().horizontalAdvance(Line(line)));
        UpdateScrollBars();
    }
}

void LogView::MoveCursor(Position cursor, bool extend)
{
    // Extending keeps the anchor; otherwise the anchor goes along with the cursor and the
    // selection is empty.
    SetSelection(extend ? anchor_ : cursor, cursor);
    // Uses cursor_, which SetSelection has clamped, and not the parameter.
    ScrollToLine(cursor_.line);
}

void LogView::NotifySelection()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextSelectionEvent event(this, OffsetOf(std::min(anchor_, cursor_)),
                                        OffsetOf(std::max(anchor_, cursor_)));
    // In a backward selection the cursor stands at the start, so its place is reported separately
    // from the two ends.
    event.setCursorPosition(OffsetOf(cursor_));
    QAccessible::updateAccessibility(&event);
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    MoveCursor(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        MoveCursor(PositionAt(event->position().toPoint()), true);
}

void LogView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // What the mouse selected can be pasted with the middle button, as from any text view.
    QClipboard* clipboard = QApplication::clipboard();
    if (HasSelection() && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click selects the whole line, the unit of the log.
    if (event->button() != Qt::LeftButton || LineCount() == 0)
        return;
    const int line = PositionAt(event->position().toPoint()).line;
    SetSelection({line, 0}, {line, LineLength(line)});
}

LogView::Position LogView::NextPosition(Position p, QTextLayout::CursorMode mode) const
{
    // Past a line's end comes the next line's start, as past a line break.
    if (p.column >= LineLength(p.line))
        return p.line + 1 < LineCount() ? Position{p.line + 1, 0} : p;
    return {p.line, Layout(p.line).nextCursorPosition(p.column, mode)};
}

LogView::Position LogView::PreviousPosition(Position p, QTextLayout::CursorMode mode) const
{
    // The mirror of NextPosition: from column 0 it goes to the end of the line before, and at the
    // very start of the log it stays.
    if (p.column <= 0)
        return p.line > 0 ? Position{p.line - 1, LineLength(p.line - 1)} : p;
    return {p.line, Layout(p.line).previousCursorPosition(p.column, mode)};
}

// Makes a column carried over from another line fit this one: column 10 becomes 4 in a line of 4
// characters. A column inside a character steps back to a valid cursor position; column 0 ends the
// search.
LogView::Position LogView::Snapped(Position p) const
{
    p.column = std::clamp(p.column, 0, LineLength(p.line));
    const QTextLayout& layout = Layout(p.line);
    while (p.column > 0 && !layout.isValidCursorPosition(p.column))
        --p.column;
    return p;
}

LogView::Position LogView::KeyTarget(int key, bool control) const
{
    const Position p = cursor_;
    // Needs at least one line, or last would be -1; keyPressEvent turns back before this when the
    // log is empty.
    const int last = LineCount() - 1;
    switch (key) {
    case Qt::Key_Up: return Snapped({std::max(0, p.line - 1), p.column});
    case Qt::Key_Down: return Snapped({std::min(last, p.line + 1), p.column});
    case Qt::Key_PageUp: return Snapped({std::max(0, p.line - VisibleLineCount()), p.column});
    case Qt::Key_PageDown: return Snapped({std::min(last, p.line + VisibleLineCount()), p.column});
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // The arrows follow the line's direction: in a right-to-left line the right
        // arrow goes back in the text.
        const bool forward = (key == Qt::Key_Right) != Layout(p.line).text().isRightToLeft();
        const auto mode = control ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
        return forward ? NextPosition(p, mode) : PreviousPosition(p, mode);
    }
    case Qt::Key_Home: return control ? Position{0, 0} : Position{p.line, 0};
    case Qt::Key_End: return control ? Position{last, LineLength(last)} : Position{p.line, LineLength(p.line)};
    default: return p;
    }
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    // Copy and select all are tested before the list of moves, since their keys are not in it and
    // would be ignored as typing.
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    static const int moves[] = {Qt::Key_Up,   Qt::Key_Down,  Qt::Key_PageUp, Qt::Key_PageDown,
                                Qt::Key_Left, Qt::Key_Right, Qt::Key_Home,   Qt::Key_End};
    if (std::find(std::begin(moves), std::end(moves), event->key()) == std::end(moves)) {
        // Typing is refused: the log is written by the station only.
        event->ignore();
        return;
    }
    if (LineCount() == 0)
        return;
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool arrow = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    if (arrow && !extend && !control && HasSelection()) {
        // An arrow first drops the selection at its end on the arrow's side.
        const bool forward = (event->key() == Qt::Key_Right) != Layout(cursor_.line).text().isRightToLeft();
        // With columns 2 to 5 selected in a left-to-right line, Left puts the cursor at 2 and
        // Right at 5, without a further step.
        MoveCursor(forward ? std::max(anchor_, cursor_) : std::min(anchor_, cursor_), false);
        return;
    }
    MoveCursor(KeyTarget(event->key(), control), extend);
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &LogView::copy);
    copyAction->setEnabled(HasSelection());
    // The menu exists only while it is open, so the shortcuts serve as labels; at other times
    // keyPressEvent answers these keys.
    copyAction->setShortcut(QKeySequence::Copy);
    QAction* all = menu.addAction(tr("Select &All"), this, &LogView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    menu.exec(event->globalPos());
}

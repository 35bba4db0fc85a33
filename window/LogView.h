#pragma once
// The event log's text box: lines of text, each in one colour, appended at the end.
//
// A busy day adds some 600,000 lines before the daily clear, so the box keeps its lines
// compact (the text as UTF-8 in one buffer, two offsets and a colour index per line)
// and draws only the lines in view, instead of a rich-text document whose blocks cost
// about a kilobyte each. Only the lines in view get a text layout (a few kept for the
// next paint), so mixed-direction text, combining marks and surrogate pairs are shown,
// hit and selected as in any Qt text view. It stays a text view: the operator selects
// with the mouse or Shift and the arrow keys (Ctrl for words), copies with Ctrl+C or the
// context menu, and assistive technology reads the text and each line's colour through
// the usual text interface. Typing is refused; the station never reads the log back.
#include <QAbstractScrollArea>
#include <QCache>
#include <QColor>
#include <QString>
#include <QTextLayout>
#include <cstdint>
#include <string>
#include <vector>

class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A place in the text: a line and a column (in UTF-16 units) within it.
    struct Position {
        int line = 0;
        int column = 0;
        friend bool operator==(const Position&, const Position&) = default;
        friend auto operator<=>(const Position&, const Position&) = default;
    };

    explicit LogView(QWidget* parent = nullptr);

    // Appends one line in a colour as the new last line, whatever is selected or shown,
    // and scrolls it into view. Earlier lines keep their colours.
    void AddLine(const QString& text, const QColor& colour);
    // Removes all lines and the selection.
    void clear();

    int LineCount() const { return int(lineStart_.size()); }
    QString Line(int index) const;
    QColor LineColour(int index) const;
    // All lines joined by line feeds.
    QString toPlainText() const;

    // The selection runs from the anchor to the cursor; empty when they meet.
    void SetSelection(Position anchor, Position cursor);
    Position Anchor() const { return anchor_; }
    Position Cursor() const { return cursor_; }
    bool HasSelection() const { return anchor_ != cursor_; }
    QString SelectedText() const;
    void selectAll();
    // Puts the selected text on the clipboard.
    void copy() const;

    // The first line drawn at the top of the view, and how many lines fit in it.
    int FirstVisibleLine() const;
    int VisibleLineCount() const;

    // For the accessibility interface: the text as one string of characters, lines
    // joined by line feeds.
    int CharacterCount() const;
    int OffsetOf(Position position) const;
    Position PositionOf(int offset) const;
    QString TextBetween(int startOffset, int endOffset) const;
    QRect LineRect(int line) const;
    // The box of the character at a position, in viewport coordinates.
    QRect CharacterRect(Position position) const;
    Position PositionAt(const QPoint& viewportPoint) const;
    void ScrollToLine(int line);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::string_view LineBytes(int index) const;
    int LineLength(int index) const;
    // The line's layout: one text line, not wrapped, drawn from the left edge.
    const QTextLayout& Layout(int line) const;
    int ColumnAt(int line, int x) const;
    // Where a key takes the cursor; the cursor itself when the key moves nothing.
    Position KeyTarget(int key, bool control) const;
    Position NextPosition(Position p, QTextLayout::CursorMode mode) const;
    Position PreviousPosition(Position p, QTextLayout::CursorMode mode) const;
    // The nearest place a caret can stand at or before a column: never inside a
    // surrogate pair or before a combining mark.
    Position Snapped(Position p) const;
    int LineHeight() const;
    void UpdateScrollBars();
    void MoveCursor(Position cursor, bool extend);
    void NotifySelection();

    // The lines' text as UTF-8, one after another, no separators.
    std::string text_;
    // Per line: where its bytes start in text_, where its characters start in the
    // text without separators, and its colour as an index into colours_.
    std::vector<uint32_t> lineStart_;
    std::vector<uint32_t> charStart_;
    std::vector<uint8_t> colourIndex_;
    std::vector<QRgb> colours_;
    uint32_t chars_ = 0;
    int widest_ = 0;
    Position anchor_, cursor_;
    // The layouts of the lines last shown, by line.
    mutable QCache<int, QTextLayout> layouts_;
};

#pragma once
// The event log's text box: lines of text, each in one colour, appended at the end.
//
// A busy day adds some 600,000 lines before the daily clear, so the box keeps its lines
// compact (the text as UTF-8 in one buffer, two offsets and a colour index per line)
// and draws only the lines in view, instead of a rich-text document whose blocks cost
// about a kilobyte each. It stays a text view: the operator selects with the mouse or
// Shift and the arrow keys, copies with Ctrl+C or the context menu, and assistive
// technology reads the text and each line's colour through the usual text interface.
// Typing is refused; the station never reads the log back.
#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class TRichEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A place in the text: a line and a column (in UTF-16 units) within it.
    struct Position {
        int line = 0;
        int column = 0;
        friend bool operator==(const Position&, const Position&) = default;
        friend auto operator<=>(const Position&, const Position&) = default;
    };

    explicit TRichEdit(QWidget* parent = nullptr);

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
    Position PositionAt(const QPoint& viewportPoint) const;
    void ScrollToLine(int line);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::string_view LineBytes(int index) const;
    int LineLength(int index) const;
    int ColumnAt(int line, int x) const;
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
};

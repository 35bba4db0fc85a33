#pragma once
// Makes the event log readable by assistive technology as a read-only text: its
// characters, the selection, the caret, and each line's colour as a text attribute.
#include <QAccessible>
#include <QString>

void InstallLogViewAccessibility();

// A text of its own that answers the character, word, sentence and line lookups by
// Qt's own rules; the log hands it the few lines around an offset.
class TextExcerpt : public QAccessibleTextInterface {
public:
    explicit TextExcerpt(QString text);
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    void selection(int, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override;
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override;

private:
    QString text_;
};

// Qt's own word or sentence at an offset searches back for an edge of one, then on to
// the next: at the start of a text with no word edge there, or at its end after a word
// or sentence, the search never ends. There is no word or sentence at such an offset.
bool LookupNeverEnds(const QString& text, int offset, QAccessible::TextBoundaryType type);

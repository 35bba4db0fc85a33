// The log view as a text view: right-to-left text, surrogate pairs and combining marks
// selected and copied whole and in the right place, the cursor keys (with Ctrl for
// words, Shift to select) doing what they do in Qt's plain text edit, and the
// character, word and line lookups of assistive technology.
#include "window/LogView.h"
#include "window/LogViewAccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTest>
#include <QTextBoundaryFinder>

namespace {

const QStringList Lines = {
    QStringLiteral("Tank level:250  ok, go"),
    QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd 12"), // a right-to-left line
    QStringLiteral("x\U0001F525y e\u0301z"), // an emoji (two UTF-16 units) and e with a combining acute
    QString(),
    QStringLiteral("  "),
    QStringLiteral("last"),
};

// The positions these tests compute assume glyphs of one known font: without it,
// fontconfig may answer with a font that lacks the Hebrew letters and draws them with
// another. The install script installs it (fonts-dejavu-core).
bool UseMeasuredFont(QWidget& log, const QString& text)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    log.setFont(font);
    if (QFontInfo(log.font()).family() != font.family())
        return false;
    const QRawFont raw = QRawFont::fromFont(log.font());
    for (const QChar c : text) {
        if (c.isLetter() && !raw.supportsCharacter(c))
            return false;
    }
    return true;
}

void Fill(LogView& log, const QStringList& lines)
{
    for (const QString& line : lines)
        log.AddLine(line, Qt::black);
}

// A position can hold the caret unless it splits a surrogate pair or parts a letter
// from its combining mark.
bool SplitsCharacter(const QString& text, int column)
{
    if (column <= 0 || column >= text.size())
        return false;
    return text.at(column).isLowSurrogate() || text.at(column).category() == QChar::Mark_NonSpacing;
}

// Drags the mouse along a line from one x to another, as the operator selects.
void Drag(LogView& log, int fromX, int toX, int line)
{
    const int y = log.LineRect(line).center().y();
    QTest::mousePress(log.viewport(), Qt::LeftButton, {}, QPoint(fromX, y));
    const QPointF to(toX, y);
    QMouseEvent move(QEvent::MouseMove, to, log.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(log.viewport(), &move);
    QTest::mouseRelease(log.viewport(), Qt::LeftButton, {}, QPoint(toX, y));
}

enum Side { Before, At, After };

QString Lookup(QAccessibleTextInterface* text, int side, int offset, QAccessible::TextBoundaryType type, int* start,
               int* end)
{
    switch (side) {
    case Before: return text->textBeforeOffset(offset, type, start, end);
    case At: return text->textAtOffset(offset, type, start, end);
    default: return text->textAfterOffset(offset, type, start, end);
    }
}

} // namespace

class LogViewTest : public QObject {
    Q_OBJECT
private slots:
    void rightToLeftSelection();
    void mouseNeverSplitsACharacter_data();
    void mouseNeverSplitsACharacter();
    void keys_data();
    void keys();
    void lookups_data();
    void lookups();
    void lookupsAsQtAnswers_data();
    void lookupsAsQtAnswers();
};

void LogViewTest::rightToLeftSelection()
{
    // A left-to-right line holding a Hebrew word: the word's first letters are drawn
    // at its right end.
    const QString prefix = QStringLiteral("Tank:");
    const QString word = QStringLiteral("\u05e9\u05dc\u05d5\u05dd");
    LogView log;
    QVERIFY2(UseMeasuredFont(log, prefix + word), "DejaVu Sans with Hebrew letters is needed (fonts-dejavu-core)");
    log.resize(400, 120);
    Fill(log, {prefix + word + QStringLiteral(" ok")});
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    log.setFocus();
    const QFontMetrics metrics = log.fontMetrics();
    const int wordLeft = log.LineRect(0).left() + metrics.horizontalAdvance(prefix);
    const int wordRight = wordLeft + metrics.horizontalAdvance(word);
    const int firstTwo = metrics.horizontalAdvance(word.left(2));

    // Shift+Right from before the word takes its first two letters.
    log.SetSelection({0, 5}, {0, 5});
    QTest::keyClick(&log, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&log, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(log.SelectedText(), word.left(2));
    QTest::keySequence(&log, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), word.left(2));

    // They are highlighted where they are drawn: at the word's right end.
    const QImage shot = log.viewport()->grab().toImage();
    const QColor highlight = log.palette().color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = log.palette().color(QPalette::Inactive, QPalette::Highlight);
    int left = shot.width(), right = -1;
    const QRect row = log.LineRect(0);
    for (int x = 0; x < shot.width(); ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            const QColor pixel = shot.pixelColor(x * shot.devicePixelRatio(), y * shot.devicePixelRatio());
            if (pixel == highlight || pixel == inactive) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    QVERIFY2(right >= 0, "nothing highlighted");
    QVERIFY2(std::abs(left - (wordRight - firstTwo)) <= 2, qPrintable(QString::number(left)));
    QVERIFY2(std::abs(right + 1 - wordRight) <= 2, qPrintable(QString::number(right)));

    // Assistive technology finds the word's first letter at its right end too.
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(&log)->textInterface();
    const QRect first = text->characterRect(5).translated(-log.viewport()->mapToGlobal(QPoint(0, 0)));
    QVERIFY2(std::abs(first.right() + 1 - wordRight) <= 2, qPrintable(QString::number(first.right())));
    QVERIFY2(std::abs(first.width() - metrics.horizontalAdvance(word.left(1))) <= 2,
             qPrintable(QString::number(first.width())));

    // A drag over the word's right end selects the same two letters.
    log.SetSelection({0, 0}, {0, 0});
    Drag(log, wordRight - 2, wordRight - firstTwo + 2, 0);
    QCOMPARE(log.SelectedText(), word.left(2));
    // A drag from the right edge of its leftmost letter, the last one, to the end of
    // the line takes that letter and " ok".
    Drag(log, wordLeft + metrics.horizontalAdvance(word.right(1)) - 2, log.viewport()->width() - 5, 0);
    QCOMPARE(log.SelectedText(), word.right(1) + QStringLiteral(" ok"));
}

void LogViewTest::mouseNeverSplitsACharacter_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("emoji") << QStringLiteral("x\U0001F525y\U0001F600\U0001F525z");
    QTest::newRow("combining marks") << QStringLiteral("e\u0301a\u0300\u0323 n\u0303");
    QTest::newRow("right to left with emoji") << QStringLiteral("\u05e9\u05dc\U0001F525\u05d5\u05dd ok");
    QTest::newRow("Chinese and emoji") << QStringLiteral("\u6c34\u4f4d\U0001F525 alarm");
}

void LogViewTest::mouseNeverSplitsACharacter()
{
    QFETCH(QString, line);
    LogView log;
    log.resize(400, 120);
    Fill(log, {QStringLiteral("above"), line, QStringLiteral("below")});
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    const int y = log.LineRect(1).center().y();
    const int width = log.LineRect(0).left() + log.fontMetrics().horizontalAdvance(line) + 10;
    for (int x = 0; x < width; ++x) {
        const LogView::Position hit = log.PositionAt(QPoint(x, y));
        QCOMPARE(hit.line, 1);
        QVERIFY2(!SplitsCharacter(line, hit.column),
                 qPrintable(QStringLiteral("x %1: column %2").arg(x).arg(hit.column)));
        // A drag from the line's start to here copies whole characters only.
        Drag(log, 0, x, 1);
        QVERIFY(!SplitsCharacter(line, log.Cursor().column));
        const QString selected = log.SelectedText();
        QVERIFY(selected.isEmpty() || !selected.back().isHighSurrogate());
    }
    // Up and Down keep the column (every line here has five or more), unless it would
    // split a character.
    for (int column = 0; column <= 5; ++column) {
        log.SetSelection({0, column}, {0, column});
        QTest::keyClick(&log, Qt::Key_Down);
        QCOMPARE(log.Cursor().line, 1);
        QVERIFY2(!SplitsCharacter(line, log.Cursor().column), qPrintable(QString::number(column)));
        // The nearest column before it that splits nothing.
        QVERIFY(log.Cursor().column <= column);
        for (int between = log.Cursor().column + 1; between <= column; ++between)
            QVERIFY(SplitsCharacter(line, between));
        log.SetSelection({2, column}, {2, column});
        QTest::keyClick(&log, Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(log.Cursor().line, 1);
        QVERIFY2(!SplitsCharacter(line, log.Cursor().column), qPrintable(QString::number(column)));
    }
    // Shift and the arrows step over one whole character a press, forward through the
    // line and back (in a right-to-left line the left arrow goes forward).
    int characters = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    while (graphemes.toNextBoundary() > 0)
        ++characters;
    const bool rightToLeft = line.isRightToLeft();
    for (const Qt::Key key : {rightToLeft ? Qt::Key_Left : Qt::Key_Right, rightToLeft ? Qt::Key_Right : Qt::Key_Left}) {
        const bool forward = (key == Qt::Key_Right) != rightToLeft;
        const int from = forward ? 0 : int(line.size());
        log.SetSelection({1, from}, {1, from});
        for (int i = 0; i < characters; ++i) {
            QTest::keyClick(&log, key, Qt::ShiftModifier);
            QCOMPARE(log.Cursor().line, 1);
            QVERIFY2(!SplitsCharacter(line, log.Cursor().column), qPrintable(QString::number(log.Cursor().column)));
        }
        QCOMPARE(log.Cursor().column, int(line.size()) - from);
        QCOMPARE(log.SelectedText(), line);
    }
}

void LogViewTest::keys_data()
{
    // Offsets in the lines joined by line feeds: line 0 is 0-22, line 1 (right to left)
    // 23-35, line 2 36-44 (the emoji at 37-38, the combining mark at 42), line 3 (empty)
    // 45, line 4 (two blanks) 46-48, line 5 49-53.
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<int>>("cursors");
    QTest::addColumn<int>("anchorAfter");
    QTest::newRow("Ctrl+Right by words") << 0 << 0 << QStringList(7, "Ctrl+Right")
                                         << QList<int>{5, 10, 11, 16, 18, 20, 22} << 22;
    QTest::newRow("Ctrl+Left by words") << 22 << 22 << QStringList(7, "Ctrl+Left")
                                        << QList<int>{20, 18, 16, 11, 10, 5, 0} << 0;
    QTest::newRow("Ctrl+Shift+Right selects words")
        << 0 << 0 << QStringList(2, "Ctrl+Shift+Right") << QList<int>{5, 10} << 0;
    QTest::newRow("Ctrl+Shift+Left selects words")
        << 22 << 22 << QStringList(2, "Ctrl+Shift+Left") << QList<int>{20, 18} << 22;
    QTest::newRow("Ctrl+Right over line ends")
        << 43 << 43 << QStringList(4, "Ctrl+Right") << QList<int>{44, 45, 46, 48} << 48;
    QTest::newRow("Ctrl+Left over line ends")
        << 49 << 49 << QStringList(4, "Ctrl+Left") << QList<int>{48, 46, 45, 44} << 44;
    QTest::newRow("Ctrl+Right from a selection") << 2 << 5 << QStringList{"Ctrl+Right"} << QList<int>{10} << 10;
    QTest::newRow("Shift+Right over an emoji")
        << 36 << 36 << QStringList(3, "Shift+Right") << QList<int>{37, 39, 40} << 36;
    QTest::newRow("Shift+Left over an emoji")
        << 40 << 40 << QStringList(3, "Shift+Left") << QList<int>{39, 37, 36} << 40;
    QTest::newRow("Shift+Right over a combining mark")
        << 41 << 41 << QStringList{"Shift+Right"} << QList<int>{43} << 41;
    QTest::newRow("Shift+Left over a combining mark") << 43 << 43 << QStringList{"Shift+Left"} << QList<int>{41} << 43;
    QTest::newRow("Right to left: Shift+Left goes on")
        << 23 << 23 << QStringList(2, "Shift+Left") << QList<int>{24, 25} << 23;
    QTest::newRow("Right to left: Right goes back")
        << 29 << 29 << QStringList{"Right", "Right", "Left"} << QList<int>{28, 27, 28} << 28;
    QTest::newRow("Right to left: Ctrl+Left by words")
        << 23 << 23 << QStringList(2, "Ctrl+Left") << QList<int>{28, 33} << 33;
    QTest::newRow("Right at a line end") << 22 << 22 << QStringList{"Right"} << QList<int>{23} << 23;
    QTest::newRow("Left at a line start") << 36 << 36 << QStringList{"Left"} << QList<int>{35} << 35;
    QTest::newRow("Left drops a selection at its start") << 2 << 5 << QStringList{"Left"} << QList<int>{2} << 2;
    QTest::newRow("Right drops a selection at its end") << 5 << 2 << QStringList{"Right"} << QList<int>{5} << 5;
    QTest::newRow("Right to left: Left drops at the end") << 26 << 30 << QStringList{"Left"} << QList<int>{30} << 30;
    QTest::newRow("Right to left: Right drops at the start")
        << 26 << 30 << QStringList{"Right"} << QList<int>{26} << 26;
    QTest::newRow("Home") << 5 << 5 << QStringList{"Home"} << QList<int>{0} << 0;
    QTest::newRow("End") << 5 << 5 << QStringList{"End"} << QList<int>{22} << 22;
    QTest::newRow("Shift+Home") << 5 << 5 << QStringList{"Shift+Home"} << QList<int>{0} << 5;
    QTest::newRow("Shift+End") << 40 << 40 << QStringList{"Shift+End"} << QList<int>{44} << 40;
    QTest::newRow("Home from a selection") << 2 << 5 << QStringList{"Home"} << QList<int>{0} << 0;
    QTest::newRow("Ctrl+End") << 30 << 30 << QStringList{"Ctrl+End"} << QList<int>{53} << 53;
    QTest::newRow("Ctrl+Home") << 30 << 30 << QStringList{"Ctrl+Home"} << QList<int>{0} << 0;
    QTest::newRow("Ctrl+Shift+End") << 30 << 30 << QStringList{"Ctrl+Shift+End"} << QList<int>{53} << 30;
    QTest::newRow("Ctrl+Shift+Home") << 30 << 40 << QStringList{"Ctrl+Shift+Home"} << QList<int>{0} << 30;
}

void LogViewTest::keys()
{
    QFETCH(int, anchor);
    QFETCH(int, cursor);
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, cursors);
    QFETCH(int, anchorAfter);

    LogView log;
    log.resize(400, 200);
    Fill(log, Lines);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    log.SetSelection(log.PositionOf(anchor), log.PositionOf(cursor));

    // Qt's plain text edit with the same text, pressed the same keys.
    QPlainTextEdit plain;
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.setPlainText(Lines.join(QLatin1Char('\n')));
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    QTextCursor reference = plain.textCursor();
    reference.setPosition(anchor);
    reference.setPosition(cursor, QTextCursor::KeepAnchor);
    plain.setTextCursor(reference);

    QList<int> seen, seenThere;
    for (const QString& key : keys) {
        const QKeyCombination press = QKeySequence(key)[0];
        QTest::keyClick(&log, press.key(), press.keyboardModifiers());
        QTest::keyClick(&plain, press.key(), press.keyboardModifiers());
        seen.append(log.OffsetOf(log.Cursor()));
        seenThere.append(plain.textCursor().position());
    }
    QCOMPARE(seen, cursors);
    QCOMPARE(log.OffsetOf(log.Anchor()), anchorAfter);
    QCOMPARE(seenThere, cursors);
    QCOMPARE(plain.textCursor().anchor(), anchorAfter);
    QCOMPARE(log.SelectedText(),
             plain.textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

void LogViewTest::lookups_data()
{
    // "stamp\nBoiler:820, ok.\n\n  \n...\nlast word": line feeds at 5, 21, 22, 25, 29.
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    const int Char = QAccessible::CharBoundary, Word = QAccessible::WordBoundary, Line = QAccessible::LineBoundary;
    QTest::newRow("char at 0") << int(At) << Char << 0 << "s" << 0 << 1;
    QTest::newRow("char at a line feed") << int(At) << Char << 5 << "\n" << 5 << 6;
    QTest::newRow("char before a line start") << int(Before) << Char << 6 << "\n" << 5 << 6;
    QTest::newRow("char after a line feed") << int(After) << Char << 5 << "B" << 6 << 7;
    QTest::newRow("char at the end") << int(At) << Char << 39 << "" << -1 << -1;
    QTest::newRow("word at 8") << int(At) << Word << 8 << "Boiler" << 6 << 12;
    QTest::newRow("word before the next line") << int(Before) << Word << 6 << "\n" << 5 << 6;
    // Between words Qt's rules take all that is not a word, across line ends.
    QTest::newRow("word after the last of a line") << int(After) << Word << 18 << ".\n\n  \n...\n" << 20 << 30;
    QTest::newRow("word at a line feed") << int(At) << Word << 5 << "\n" << 5 << 6;
    QTest::newRow("word at the last line") << int(At) << Word << 37 << "word" << 35 << 39;
    QTest::newRow("line at 0") << int(At) << Line << 0 << "stamp\n" << 0 << 6;
    QTest::newRow("line at its line feed") << int(At) << Line << 5 << "stamp\n" << 0 << 6;
    QTest::newRow("line at 8") << int(At) << Line << 8 << "Boiler:820, ok.\n" << 6 << 22;
    QTest::newRow("line before 8") << int(Before) << Line << 8 << "stamp\n" << 0 << 6;
    QTest::newRow("line after 8: the empty line") << int(After) << Line << 8 << "\n" << 22 << 23;
    QTest::newRow("line before the first") << int(Before) << Line << 2 << "" << -1 << -1;
    QTest::newRow("last line") << int(At) << Line << 39 << "last word" << 30 << 39;
    QTest::newRow("line after the last") << int(After) << Line << 32 << "" << -1 << -1;
    QTest::newRow("line at the end of the log") << int(At) << Line << -1 << "last word" << 30 << 39;
}

void LogViewTest::lookups()
{
    QFETCH(int, side);
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, end);
    LogView log;
    Fill(log, {"stamp", "Boiler:820, ok.", "", "  ", "...", "last word"});
    QAccessibleTextInterface* a = QAccessible::queryAccessibleInterface(&log)->textInterface();
    QCOMPARE(a->characterCount(), 39);
    int s = -2, e = -2;
    QCOMPARE(Lookup(a, side, offset, QAccessible::TextBoundaryType(boundary), &s, &e), text);
    QCOMPARE(s, start);
    QCOMPARE(e, end);
}

void LogViewTest::lookupsAsQtAnswers_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("log lines") << QStringList{"21/12/2026  07:05:09", "Boiler temperature:820 Custom alarm setting",
                                              "  [21/12/2026  07:05:09]", "Door switch:Read Failed"};
    QTest::newRow("empty and blank lines") << QStringList{"", "one", "", "", "  ", "two words", " ", ""};
    // Lines without words between words: the answer lies far from the offset.
    QStringList far{"first"};
    for (int i = 0; i < 20; ++i)
        far.append(i % 3 ? QStringLiteral("--") : QString());
    far.append(QStringLiteral("last. Next sentence"));
    QTest::newRow("far apart") << far;
    QTest::newRow("mixed scripts") << Lines;
    QTest::newRow("punctuation") << QStringList{"stamp", "Boiler:820, ok.", "", "  ", "...", "last word"};
    QTest::newRow("one line") << QStringList{"Tank:250"};
}

void LogViewTest::lookupsAsQtAnswers()
{
    // Every lookup at every offset answers as Qt does on the whole text.
    QFETCH(QStringList, lines);
    LogView log;
    Fill(log, lines);
    QAccessibleTextInterface* a = QAccessible::queryAccessibleInterface(&log)->textInterface();
    // Qt's own answers come from a text with no lookups of its own.
    TextExcerpt whole(lines.join(QLatin1Char('\n')));
    QCOMPARE(a->characterCount(), whole.characterCount());
    for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary, QAccessible::SentenceBoundary,
                                QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary}) {
        for (int side : {Before, At, After}) {
            for (int offset = -2; offset <= whole.characterCount() + 1; ++offset) {
                int s = -2, e = -2, ws = -1, we = -1;
                const QString got = Lookup(a, side, offset, boundary, &s, &e);
                // Where Qt's own rules never return, the log answers that nothing is there.
                const bool endless = side == At
                    && LookupNeverEnds(whole.text(0, whole.characterCount()), offset, boundary);
                const QString want = endless ? QString() : Lookup(&whole, side, offset, boundary, &ws, &we);
                const QString where =
                    QStringLiteral("boundary %1 side %2 offset %3").arg(int(boundary)).arg(side).arg(offset);
                QVERIFY2(got == want && s == ws && e == we,
                         qPrintable(where
                                    + QStringLiteral(": got [%1,%2) \"%3\", Qt [%4,%5) \"%6\"")
                                          .arg(s)
                                          .arg(e)
                                          .arg(got, QString::number(ws), QString::number(we), want)));
            }
        }
    }
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    LogViewTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "LogView_test.moc"

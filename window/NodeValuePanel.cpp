/*
 * Turns the keys that say how a node's registers become a value into fields and back, and previews
 * the last registers under the keys as typed. ShowKeys fills the fields, Keys reads them and
 * reports faults, and FieldOf leads from a fault's text back to its field. A change of type,
 * order, scale, offset, unit or decimals by the operator redraws the preview from the copy in
 * shown_, so it needs no new read of the node.
 */
#include "window/NodeValuePanel.h"

#include "values/DecodePreview.h"
#include "window/KeyFilters.h"
#include "window/MakeControl.h"
#include "window/StationWindows.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>

#include <cmath>

namespace {

// Gives the shortest text that reads back as the same double, so 0.1 shows as "0.1" and not with
// its binary tail. The decimal sign is a point whatever the system's locale, as Keys expects it.
QString RealText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// Fields are made before their labels, because each label takes its field as an argument.
NodeValuePanel::NodeValuePanel(QWidget* main) : QWidget(main, Qt::Window)
{
    setObjectName(QStringLiteral("nodeValueWindow"));
    setWindowTitle(QStringLiteral("Value"));
    setFixedSize(372, 330);
    QFont arial(QStringLiteral("Arial"));
    arial.setPixelSize(12);
    setFont(arial);
    valueGroup = MakeBox(this, "valueGroup", QStringLiteral("Value"), 8, 4, 356, 320);
    const int lx = 10, fx = 110, fw = 80, h = 22;
    const int rx = 200, rfx = 270;
    QStringList types;
    for (DataType t : {DataType::U16, DataType::S16, DataType::U32, DataType::S32, DataType::U64, DataType::S64,
                       DataType::F32, DataType::F64, DataType::Bit})
        types << DataTypeName(t);
    valueTypeBox = MakeCombo(valueGroup, "valueTypeBox", types, false, fx, 20, fw, h);
    // These texts are matched by name: ShowKeys picks an entry by WordOrderName and Keys hands the
    // entry's text to ParseWordOrder, so a changed spelling here must stay one that both know.
    wordOrderBox = MakeCombo(valueGroup, "wordOrderBox",
                             {QStringLiteral("ABCD"), QStringLiteral("CDAB"), QStringLiteral("BADC"), QStringLiteral("DCBA")},
                             false, rfx, 20, fw, h);
    bitNumberEdit = MakeEdit(valueGroup, "bitNumberEdit", QString(), fx, 48, fw, h);
    decimalsEdit = MakeEdit(valueGroup, "decimalsEdit", QString(), rfx, 48, fw, h);
    valueScaleEdit = MakeEdit(valueGroup, "valueScaleEdit", QString(), fx, 76, fw, h);
    valueOffsetEdit = MakeEdit(valueGroup, "valueOffsetEdit", QString(), rfx, 76, fw, h);
    unitEdit = MakeEdit(valueGroup, "unitEdit", QString(), fx, 104, fw, h);
    decodePreview = Make<QPlainTextEdit>(valueGroup, "decodePreview", 10, 152, 336, 160);
    decodePreview->setReadOnly(true);
    decodePreview->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(QStringLiteral("Monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPixelSize(11);
    decodePreview->setFont(fixed);
    valueTypeLabel = MakeLabel(valueGroup, "valueTypeLabel", QStringLiteral("Data type"), lx, 22, 95, 18, valueTypeBox);
    wordOrderLabel = MakeLabel(valueGroup, "wordOrderLabel", QStringLiteral("Word order"), rx, 22, 68, 18, wordOrderBox);
    bitNumberLabel = MakeLabel(valueGroup, "bitNumberLabel", QStringLiteral("Bit number"), lx, 50, 95, 18, bitNumberEdit);
    decimalsLabel = MakeLabel(valueGroup, "decimalsLabel", QStringLiteral("Decimals"), rx, 50, 68, 18, decimalsEdit);
    valueScaleLabel = MakeLabel(valueGroup, "valueScaleLabel", QStringLiteral("Scale"), lx, 78, 95, 18, valueScaleEdit);
    valueOffsetLabel = MakeLabel(valueGroup, "valueOffsetLabel", QStringLiteral("Offset"), rx, 78, 68, 18,
                                 valueOffsetEdit);
    unitLabel = MakeLabel(valueGroup, "unitLabel", QStringLiteral("Unit"), lx, 106, 95, 18, unitEdit);
    previewLabel = MakeLabel(valueGroup, "previewLabel", QStringLiteral("Last registers read, decoded"), lx, 132, 300,
                             18, decodePreview);
    decimalsEdit->setPlaceholderText(QStringLiteral("auto"));

    WatchKeys(valueTypeBox, this);
    WatchKeys(wordOrderBox, this);
    // The unit is not among the watched fields, as it may be any text.
    for (QLineEdit* edit : {bitNumberEdit, decimalsEdit, valueScaleEdit, valueOffsetEdit})
        WatchKeys(edit, this);
    // activated comes from the operator's choice only, not from ShowKeys filling the box. Whoever
    // calls ShowKeys for another node therefore calls ShowPreview as well.
    connect(valueTypeBox, &QComboBox::activated, this, [this] {
        UpdateControls();
        ShowPreview(haveRegisters_ ? &shown_ : nullptr);
    });
    // textEdited, like activated above, stays silent for setText, so filling the fields does not
    // redraw the preview once per field.
    for (QLineEdit* edit : {valueScaleEdit, valueOffsetEdit, unitEdit, decimalsEdit})
        connect(edit, &QLineEdit::textEdited, this, [this] { ShowPreview(haveRegisters_ ? &shown_ : nullptr); });
    connect(wordOrderBox, &QComboBox::activated, this, [this] { ShowPreview(haveRegisters_ ? &shown_ : nullptr); });
    // Starts from the default keys, so that the fields hold texts Keys can parse before any node
    // is shown.
    ShowKeys(ValueKeys{});
    KeepAboveMainWindow(this, main);
}

// A true result ends the event before the control sees it. Fields are told apart by pointer, so a
// field newly given to WatchKeys needs its own branch here, or its keys pass unfiltered.
bool NodeValuePanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == valueTypeBox || watched == wordOrderBox)
        return DropsKey(*event, NoKeys);
    if (watched == bitNumberEdit || watched == decimalsEdit)
        return DropsKey(*event, DigitsOnly);
    if (watched == valueScaleEdit || watched == valueOffsetEdit)
        return DropsKey(*event, NumberKeys);
    return QWidget::eventFilter(watched, event);
}

void NodeValuePanel::ShowKeys(const ValueKeys& keys)
{
    valueTypeBox->setCurrentText(DataTypeName(keys.data_type));
    wordOrderBox->setCurrentText(WordOrderName(keys.word_order));
    bitNumberEdit->setText(QString::number(keys.bit_number));
    valueScaleEdit->setText(RealText(keys.scale));
    valueOffsetEdit->setText(RealText(keys.offset));
    unitEdit->setText(keys.unit);
    // Negative decimals stand for automatic and show as a blank field with its "auto" placeholder;
    // 2 shows as "2". Keys in turn leaves decimals at the default for a blank field.
    decimalsEdit->setText(keys.decimals < 0 ? QString() : QString::number(keys.decimals));
    UpdateControls();
}

void NodeValuePanel::SetEditable(bool editable)
{
    valueGroup->setEnabled(editable);
    // The preview is read whether the node is open for change or not.
    decodePreview->setEnabled(true);
    // The group's state covers its children; once it is open, the type decides again which of word
    // order and bit number may be edited.
    if (editable)
        UpdateControls();
}

// Works from the text in the type box, not from a stored key, so it must run after each change of
// that box. U32 fills two registers and opens the word order; Bit opens the bit number.
void NodeValuePanel::UpdateControls()
{
    DataType type = DataType::U16;
    ParseDataType(valueTypeBox->currentText(), type);
    wordOrderBox->setEnabled(RegisterCount(type) > 1);
    bitNumberEdit->setEnabled(type == DataType::Bit);
}

// Collects every fault instead of stopping at the first. `problems` must come in empty, since
// `field` is set only by the fault that finds the list empty; without a fault `field` is left as
// the caller set it.
ValueKeys NodeValuePanel::Keys(QStringList& problems, QWidget*& field) const
{
    ValueKeys keys;
    auto fault = [&](QWidget* at, const QString& text) {
        if (problems.isEmpty())
            field = at;
        problems << text;
    };
    ParseDataType(valueTypeBox->currentText(), keys.data_type);
    // Word order and, below, bit number are read only where the type uses them. A leftover text in
    // a disabled field therefore neither changes the keys nor blocks a save.
    if (RegisterCount(keys.data_type) > 1)
        ParseWordOrder(wordOrderBox->currentText(), keys.word_order);
    // The whole trimmed text must be an integer: " 12 " gives 12, while "" and "1x" are faults and
    // leave `value` at its default.
    auto integer = [&](QLineEdit* edit, const char* key, int& value) {
        bool ok = false;
        const int v = edit->text().trimmed().toInt(&ok);
        if (ok)
            value = v;
        else
            fault(edit, QStringLiteral("%1 '%2' is not a number").arg(QLatin1String(key), edit->text()));
    };
    if (keys.data_type == DataType::Bit)
        integer(bitNumberEdit, "bit_number", keys.bit_number);
    auto real = [&](QLineEdit* edit, const char* key, double& value, const char* what) {
        bool ok = false;
        const double v = QLocale::c().toDouble(edit->text().trimmed(), &ok);
        if (ok && std::isfinite(v))
            value = v;
        else
            fault(edit, QStringLiteral("%1 '%2' is %3").arg(QLatin1String(key), edit->text(), QLatin1String(what)));
    };
    real(valueScaleEdit, "scale", keys.scale, "not a number other than 0");
    real(valueOffsetEdit, "offset", keys.offset, "not a number");
    keys.unit = unitEdit->text();
    if (!decimalsEdit->text().trimmed().isEmpty())
        integer(decimalsEdit, "decimals", keys.decimals);
    return keys;
}

// Relies on problem texts beginning with the key's name: "scale 'x' is not…" leads to
// valueScaleEdit. A text that begins with none of the names in the table, such as one on the word
// order, leads to the type box, so the result is not null.
QWidget* NodeValuePanel::FieldOf(const QString& problem) const
{
    const struct {
        const char* key;
        QWidget* field;
    } fields[] = {{"bit_number", bitNumberEdit}, {"data_type", valueTypeBox}, {"scale", valueScaleEdit},
                  {"offset", valueOffsetEdit},   {"unit", unitEdit},          {"decimals", decimalsEdit}};
    for (const auto& f : fields)
        if (problem.startsWith(QLatin1String(f.key)))
            return f.field;
    return valueTypeBox;
}

void NodeValuePanel::ShowPreview(const std::vector<quint16>* registers)
{
    haveRegisters_ = registers != nullptr;
    // The field handlers pass shown_ itself to redraw it, which needs no copy; a null pointer
    // empties it, so registers of an earlier node do not linger.
    if (registers != &shown_)
        shown_ = registers ? *registers : std::vector<quint16>{};
    if (!haveRegisters_ || shown_.empty()) {
        decodePreview->setPlainText(QStringLiteral("No registers read from this node yet"));
        return;
    }
    // Faults are gathered and dropped here: while a number is half typed, the preview decodes with
    // that key's default instead of interrupting the operator.
    QStringList problems;
    QWidget* field = nullptr;
    ValueKeys keys = Keys(problems, field);
    QStringList lines{QStringLiteral("Registers: ") + RegistersHex(shown_)};
    lines += PreviewLines(DecodePreview(keys, shown_));
    decodePreview->setPlainText(lines.join(QLatin1Char('\n')));
}

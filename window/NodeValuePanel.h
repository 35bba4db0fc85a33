#pragma once
// The node editor's "Value" group: how the node's registers become its engineering
// value (data type, word order for the wide types, bit number for a bit, scale, offset,
// unit, decimals) and a decode preview of its last registers in every type and order.
// The main window has no room left beside the editor's boxes, so the group stands in a
// small window of its own that the editor's "Value" button shows, above the main window.
#include "config/ValueKeys.h"

#include <QWidget>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class NodeValuePanel : public QWidget {
    Q_OBJECT
public:
    explicit NodeValuePanel(QWidget* main);

    QGroupBox* valueGroup;
    QLabel *valueTypeLabel, *wordOrderLabel, *bitNumberLabel, *valueScaleLabel, *valueOffsetLabel, *unitLabel,
        *decimalsLabel, *previewLabel;
    QComboBox *valueTypeBox, *wordOrderBox;
    QLineEdit *bitNumberEdit, *valueScaleEdit, *valueOffsetEdit, *unitEdit, *decimalsEdit;
    QPlainTextEdit* decodePreview;

    // Fills the fields from a node's keys (the defaults for none).
    void ShowKeys(const ValueKeys& keys);
    void SetEditable(bool editable);
    // Word order only for the wide types, bit number only for a bit.
    void UpdateControls();
    // The keys as the fields give them. A text that is no number leaves its key at the
    // default and is named in `problems`, in the words of a node's keys; `field` is the
    // first field at fault.
    ValueKeys Keys(QStringList& problems, QWidget*& field) const;
    // The field that holds the key a problem of CheckValueKeys names.
    QWidget* FieldOf(const QString& problem) const;
    // The preview of `registers` (none yet: empty) with the keys the fields show.
    void ShowPreview(const std::vector<quint16>* registers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The registers the preview shows, kept so that a change of the fields redraws it.
    std::vector<quint16> shown_;
    bool haveRegisters_ = false;
};

#include "window/TrendAxes.h"

#include <QCategoryAxis>
#include <QChart>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QLabel>
#include <QVBoxLayout>
#include <QValueAxis>

bool Matches(const NodeKey& key, const HistoryRead& read)
{
    return read.section == key.section && read.slave == key.slave && read.reg == key.reg;
}

QCategoryAxis* RoundTimeAxis(QChart* chart)
{
    for (QAbstractAxis* axis : chart->axes(Qt::Horizontal)) {
        if (auto* round = qobject_cast<QCategoryAxis*>(axis))
            return round;
    }
    auto* round = new QCategoryAxis;
    round->setObjectName(QStringLiteral("TimeTicks"));
    round->setTitleText(QStringLiteral("Local time"));
    round->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    chart->addAxis(round, Qt::AlignBottom);
    return round;
}

void ShowTimeTicks(QChart* chart, qint64 from, qint64 to)
{
    QCategoryAxis* axis = RoundTimeAxis(chart);
    for (const QString& label : axis->categoriesLabels())
        axis->remove(label);
    TimeTicks ticks = RoundTimeTicks(from, to);
    // The labels name their categories and must differ: a span of a whole day can
    // begin and end at the same time of day.
    QStringList labels;
    for (qint64 t : ticks.times)
        labels << QDateTime::fromMSecsSinceEpoch(t).toString(ticks.format);
    if (labels.removeDuplicates() > 0) {
        labels.clear();
        for (qint64 t : ticks.times)
            labels << QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("MM-dd HH:mm:ss"));
    }
    axis->setRange(double(from), double(to));
    axis->setStartValue(double(from));
    for (qsizetype i = 0; i < labels.size(); ++i)
        axis->append(labels[i], double(ticks.times[size_t(i)]));
}

void ShowValueScale(QValueAxis* axis, const ValueScale& scale)
{
    // Ticks on multiples of the tick distance, whatever the range's ends. The distance
    // is widened before the range changes and narrowed after: a narrow distance over a
    // wide range, even for a moment, lays out thousands of labels.
    axis->setTickInterval(std::max(axis->tickInterval(), scale.tick));
    axis->setTickAnchor(0);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setRange(scale.min, scale.max);
    axis->setTickInterval(scale.tick);
}

// The text across the plot when the range has no value to draw.
void ShowEmptyText(QWidget* view, const QString& text)
{
    auto* label = view->findChild<QLabel*>(QStringLiteral("EmptyRangeText"));
    if (!label) {
        label = new QLabel(view);
        label->setObjectName(QStringLiteral("EmptyRangeText"));
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 1.4);
        label->setFont(font);
        auto* layout = new QVBoxLayout(view);
        layout->addWidget(label);
    }
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

// From and To show the span in view.
void ShowSpan(QDateTimeEdit* fromEdit, QDateTimeEdit* toEdit, qint64 from, qint64 to)
{
    const QSignalBlocker fromBlocker(fromEdit), toBlocker(toEdit);
    fromEdit->setDateTime(QDateTime::fromMSecsSinceEpoch(from));
    toEdit->setDateTime(QDateTime::fromMSecsSinceEpoch(to));
}

// A node name as a file name: the characters no file system takes become "_".
QString FileNameOf(const QString& name)
{
    QString file = name.trimmed();
    for (QChar& c : file) {
        if (QStringLiteral("\\/:*?\"<>|").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    return file.isEmpty() ? QStringLiteral("trend") : file;
}


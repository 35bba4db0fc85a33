#pragma once
// What the trend windows of one node and of several share: the time axis on round local
// times, the value axis's ticks, the text across an empty plot, From and To, file names.
#include "history/HistoryRecord.h"
#include "history/TrendScale.h"

#include <QString>

class QCategoryAxis;
class QChart;
class QDateTimeEdit;
class QValueAxis;
class QWidget;

bool Matches(const NodeKey& key, const HistoryRead& read);
// The time axis that is drawn: labels and grid lines on round local times. The date
// axis the series are attached to maps the times and stays hidden.
QCategoryAxis* RoundTimeAxis(QChart* chart);
void ShowTimeTicks(QChart* chart, qint64 from, qint64 to);
void ShowValueScale(QValueAxis* axis, const ValueScale& scale);
// The text across the plot when the range has no value to draw.
void ShowEmptyText(QWidget* view, const QString& text);
// From and To show the span in view.
void ShowSpan(QDateTimeEdit* fromEdit, QDateTimeEdit* toEdit, qint64 from, qint64 to);
// A node name as a file name: the characters no file system takes become "_".
QString FileNameOf(const QString& name);

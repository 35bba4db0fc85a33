/*
 * Stores a trend view per selection of nodes in an INI file and reads it back. Find and Save
 * derive the same group name from the selection, which makes the order of picking irrelevant. Both
 * open the file anew on each call, so the object itself holds just the path and the last error.
 */
#include "history/TrendViews.h"

#include "history/HistoryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// A selection's group: its sections sorted, so that the order of picking does not count.
QString GroupOf(QStringList selection)
{
    // Sorting and dropping repeats gives one name per set: b, a, b becomes "view_a+b". Changing
    // this form would orphan the views already saved.
    selection.sort();
    selection.removeDuplicates();
    return QStringLiteral("view_") + selection.join(QLatin1Char('+'));
}

} // namespace

QString TrendViews::PathIn(const QString& workingFolder)
{
    return QDir(workingFolder).filePath(HistoryStore::FolderName() + QStringLiteral("/trend-views.ini"));
}

std::optional<TrendView> TrendViews::Find(const QStringList& selection) const
{
    const QSettings file(path_, QSettings::IniFormat);
    const QString group = GroupOf(selection);
    if (!file.childGroups().contains(group))
        return std::nullopt;
    TrendView view;
    view.nodes = file.value(group + QStringLiteral("/nodes")).toStringList();
    view.range = file.value(group + QStringLiteral("/range")).toInt();
    view.from = file.value(group + QStringLiteral("/from")).toLongLong();
    view.to = file.value(group + QStringLiteral("/to")).toLongLong();
    // A view without nodes has nothing to show and counts as not saved.
    if (view.nodes.isEmpty())
        return std::nullopt;
    return view;
}

bool TrendViews::Save(const QStringList& selection, const TrendView& view)
{
    // The folder may not exist yet when the first view is saved.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSettings file(path_, QSettings::IniFormat);
    const QString group = GroupOf(selection);
    file.beginGroup(group);
    file.setValue(QStringLiteral("nodes"), view.nodes);
    file.setValue(QStringLiteral("range"), view.range);
    file.setValue(QStringLiteral("from"), view.from);
    file.setValue(QStringLiteral("to"), view.to);
    file.endGroup();
    // Forces the write now, so that the status below tells its outcome; otherwise it could wait
    // until the object is destroyed.
    file.sync();
    if (file.status() != QSettings::NoError) {
        error_ = QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(path_));
        return false;
    }
    error_.clear();
    return true;
}

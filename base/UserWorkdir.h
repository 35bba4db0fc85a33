#pragma once
// The working folder the desktop menu starts the station in: a folder of its own in the
// user's data folder, made on the first start with a config folder holding the example
// config, so that the station opens with its settings ready to edit.
#include <QByteArray>
#include <QString>

// The folder: <data home>/<name>, the data home as the XDG rules give it
// ($XDG_DATA_HOME when it is an absolute path, else ~/.local/share).
QString UserWorkdir(const QString& name);

// Makes folder and folder/config, and config/config.ini from example when there is none;
// an existing file is never touched. False with the reason when that cannot be done.
bool PrepareUserWorkdir(const QString& folder, const QByteArray& example, QString* problem);

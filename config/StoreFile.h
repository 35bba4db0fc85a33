#pragma once
// Puts new contents into a file the way the config layer needs: a crash never leaves
// half a file where that can be had, and the file stays what it is on disk.
#include <QByteArray>
#include <QString>

// Makes `data` the whole contents of the file at `path` and flushes it to disk before
// it returns true; a symbolic link is followed to the file it names.
//
// A file that exists keeps its owner, group, permission bits and hard links. It is
// replaced atomically (temporary file, flush, rename) where the new file can be given
// its owner, group and mode and no other name links to it; otherwise it is rewritten in
// place, as a plain editor does. A missing file is made, in a folder that must exist.
// False: nothing could be stored (an in-place write that failed part-way may have
// changed the file).
bool StoreFile(const QString& path, const QByteArray& data);

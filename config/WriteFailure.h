#pragma once
// Why a write of the configuration file failed, in the operator's words. The facts are
// gathered from the disk right after the failure; the words are a function of them.
#include <QString>

struct WriteFailureFacts {
    QString folder; // the folder the file is in
    bool folderExists = true;
    bool fileExists = true;
    bool mayCreate = false; // a settings write, which makes a missing file
    bool readOnly = false;  // the file's mode, or the process's rights, forbid writing
    int error = 0;          // errno of the failed store; 0 when nothing was stored yet
    qint64 bytesFree = -1;  // on the file's disk; -1 when unknown
    qint64 bytesNeeded = 0; // the size of the contents to store
};

// E.g. "the folder /home/op/config is missing", "the file is read-only", "the disk is full".
QString WriteFailureReason(const WriteFailureFacts& facts);

// The facts of a failed write of `path` as the disk shows them now.
WriteFailureFacts WriteFailureFactsOf(const QString& path, bool mayCreate, int error, qint64 bytesNeeded);

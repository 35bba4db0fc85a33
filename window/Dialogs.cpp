/*
 * Shows the message, confirmation and file boxes, and turns what a handler throws into a message.
 * Each box first tries its own seam and takes the answer from there; without one it builds a Qt
 * dialog above the owner and runs it through RunModal. Guard reports through ShowMessage, so the
 * message seam receives errors too.
 */
#include "window/Dialogs.h"

#include "base/StationError.h"
#include "station/EventLog.h"
#include "window/StationWindows.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

void Dialogs::Guard(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const StationError& error) {
        ShowMessage(error.Message());
        // The reason goes to the log only; the user sees just the message.
        if (!error.Reason().isEmpty())
            log_.Reason(error.Reason());
    } catch (const std::exception& error) {
        ShowMessage(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowMessage(QStringLiteral("Unexpected error"));
    }
}

void Dialogs::ShowMessage(const QString& text)
{
    if (seams.message) {
        seams.message(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, owner_.windowTitle(), text, QMessageBox::Ok, &owner_);
    RunModal(box, seams.modal);
}

bool Dialogs::Confirm(const QString& title, const QString& text)
{
    if (seams.confirm)
        return seams.confirm(title, text);
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok | QMessageBox::Cancel, &owner_);
    RunModal(box, seams.modal);
    // Only the Ok button confirms; leaving the box another way gives false.
    return box.clickedButton() == box.button(QMessageBox::Ok);
}

QString Dialogs::ChooseFile(const OpenDialogRequest& request)
{
    if (seams.openFile)
        return seams.openFile(request);
    return RunFileDialog(request, false);
}

QString Dialogs::ChooseSaveFile(const OpenDialogRequest& request)
{
    if (seams.saveFile)
        return seams.saveFile(request);
    return RunFileDialog(request, true);
}

QString Dialogs::RunFileDialog(const OpenDialogRequest& request, bool save)
{
    // The filter comes as "label|pattern".
    const QStringList filter = request.filter.split(QLatin1Char('|'));
    // Qt wants the pattern in brackets: "Text|*.txt" becomes "Text (*.txt)". A filter without
    // exactly two parts is passed on as it is.
    QFileDialog dialog(&owner_, request.title, request.initialDir,
                       filter.size() == 2 ? QStringLiteral("%1 (%2)").arg(filter[0], filter[1]) : request.filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (save)
        dialog.setAcceptMode(QFileDialog::AcceptSave);
    else
        dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setSizeGripEnabled(true);
    RunModal(dialog, seams.modal);
    // An empty string tells the caller that no file was chosen.
    if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

#include "window/MainWindow.h"

#include <QDir>

void MainWindow::SelectFileClicked()
{
    OpenDialogRequest request;
    request.defaultSuffix = QStringLiteral("ini");
    request.title = QStringLiteral("请选择配置文件");
    // The working folder's config folder: the program's own folder is /usr/bin once
    // installed, where no config file is.
    request.initialDir = QDir::toNativeSeparators(QDir(station.WorkingFolder()).filePath(QStringLiteral("config")));
    request.filter = QStringLiteral("Text files(*.ini)|*.ini");

    const QString chosen = dialogs.ChooseFile(request);
    if (chosen.isEmpty())
        return;
    LoadConfig(chosen);
    nodeEditor->ShowBlank();
    // The refilled list has no current item, so nothing is selected any more.
    SelectedNode = 0;
    updateButton->setEnabled(false);
    deleteButton->setEnabled(false);
}

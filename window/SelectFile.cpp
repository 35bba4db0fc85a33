#include "window/MainWindow.h"

#include <QCoreApplication>
#include <QDir>

void MainWindow::SelectFileClicked()
{
    OpenDialogRequest request;
    request.defaultSuffix = QStringLiteral("ini");
    request.title = QStringLiteral("请选择配置文件");
    request.initialDir = QDir::toNativeSeparators(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config")));
    request.filter = QStringLiteral("Text files(*.ini)|*.ini");

    const QString chosen = ChooseFile(request);
    if (chosen.isEmpty())
        return;
    ConfigPath = chosen;
    LoadConfig();
    ShowNode(0, false);
    // A blank, read-only editor shows no alarm field as in use.
    GreyAlarmLabels();
    // The refilled list has no current item, so nothing is selected any more.
    SelectedNode = 0;
    updateButton->setEnabled(false);
    deleteButton->setEnabled(false);
}

/*
 * Ties the main window's manual read and write controls to their handlers, with key filters on the
 * read's number fields.
 */
#include "app/TForm1.h"

void TForm1::ConnectManualHandlers()
{
    Bind(BitBtn1, &QPushButton::clicked, &TForm1::BitBtn1Click);
    Bind(BitBtn6, &QPushButton::clicked, &TForm1::BitBtn6Click);
    Bind(ListBox1, &QListWidget::itemDoubleClicked, &TForm1::ListBox1DblClick);
    AddKeyFilter(Edit12, &TForm1::Edit12KeyPress);
    AddKeyFilter(Edit2, &TForm1::Edit2KeyPress);
    AddKeyFilter(Edit3, &TForm1::Edit3KeyPress);
}

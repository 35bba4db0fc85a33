#include "window/LogView.h"
#include "window/MainWindow.h"

void TForm1::Timer6Timer()
{
    ListBox1->clear();
    RichEdit1->clear();
    HistoryDailyClear();
}

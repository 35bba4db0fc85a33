/*
 * Empties ListBox1 and the log view, then runs the history's daily clear.
 */
#include "app/TForm1.h"
#include "polling/TRichEdit.h"

void TForm1::Timer6Timer()
{
    ListBox1->clear();
    RichEdit1->clear();
    HistoryDailyClear();
}

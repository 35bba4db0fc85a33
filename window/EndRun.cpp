#include "polling/RunTimer.h"
#include "window/MainWindow.h"

void TForm1::EndRun()
{
    BitBtn2->setEnabled(true);
    BitBtn4->setEnabled(false);
    for (QWidget* control : std::initializer_list<QWidget*>{BitBtn1, BitBtn6, BitBtn3, Edit4, Edit9, Edit11})
        control->setEnabled(true);
    Running = false;
    Timer2->stop();
    Timer1->stop();
    Timer4->stop();
}

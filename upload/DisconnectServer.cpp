/*
 * Switches the two buttons, sets the label and stops Timer5.
 */
#include "app/TForm1.h"

void TForm1::DisconnectServer()
{
    Button1->setEnabled(true);
    Button3->setEnabled(false);
    label27->setText(QStringLiteral("Disconnect server connection"));
    Timer5->stop();
}

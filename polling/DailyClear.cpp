#include "app/TForm1.h"

void TForm1::Timer6Timer()
{
    ListBox1->clear();
    RichEdit1->clear();
}

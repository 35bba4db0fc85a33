// Placeholder until the operating modes land.
#include "app/TForm1.h"
void TForm1::RadioButton3Click() {}
void TForm1::RadioButton4Click() {}
void TForm1::RadioButton5Click() {}

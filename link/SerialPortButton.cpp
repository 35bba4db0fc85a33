// Placeholder until the serial port button lands.
#include "app/TForm1.h"
void TForm1::BitBtn3Click() {}

// Placeholder until the node editor lands.
#include "app/TForm1.h"
// Hands each key typed in these number fields to DigitsOnly, as the block read's fields do; the
// button handlers, AddNode and ModifyNode have empty bodies, so calling them changes nothing.
void TForm1::BitBtn9Click() {}
void TForm1::BitBtn10Click() {}
void TForm1::BitBtn11Click() {}
void TForm1::BitBtn12Click() {}
void TForm1::AddNode() {}
void TForm1::ModifyNode(quint16) {}
void TForm1::Edit5KeyPress(QChar& Key) { DigitsOnly(Key); }
void TForm1::Edit6KeyPress(QChar& Key) { DigitsOnly(Key); }
void TForm1::Edit7KeyPress(QChar& Key) { DigitsOnly(Key); }
void TForm1::Edit8KeyPress(QChar& Key) { DigitsOnly(Key); }
void TForm1::Edit10KeyPress(QChar& Key) { DigitsOnly(Key); }
void TForm1::Edit20KeyPress(QChar& Key) { DigitsOnly(Key); }
void TForm1::Edit21KeyPress(QChar& Key) { DigitsOnly(Key); }
void TForm1::Edit22KeyPress(QChar& Key) { DigitsOnly(Key); }
void TForm1::Edit23KeyPress(QChar& Key) { DigitsOnly(Key); }

/*
 * Gives TForm1 an UploadValue with an empty body, ignoring both arguments.
 */
#include "app/TForm1.h"

void TForm1::UploadValue(int, quint16)
{
}

#pragma once
class TForm1;

// Opens the device library's port `portNumber` on the port and the line settings shown
// in the window; the library's result (1: open). Throws the conversion error for a
// setting that is not a number.
int OpenLibraryPort(const TForm1& form, int portNumber);

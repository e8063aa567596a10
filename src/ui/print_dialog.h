#pragma once

#include <functional>

class QPrintDialog;

// Runs a print dialog of the program. Its "Output file" names a file to
// write, so it passes the same refusal as every file the user chooses: false
// when the dialog was cancelled or that file was refused.
bool ExecPrintDialog(QPrintDialog &dialog);

// Tests answer in place of the dialog: set the printer up and accept (true)
// or cancel (false). The output file is still checked.
void SetPrintDialogAnswer(std::function<bool(QPrintDialog &)> answer);

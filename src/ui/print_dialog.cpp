/*
 * Runs a print dialog or a substitute answer in its place, and puts a named PDF output file
 * through the user-file check before reporting acceptance.
 */
#include "ui/print_dialog.h"

#include "ui/file_dialog_guard.h"
#include "ui/file_prompt.h"

#include <QPrintDialog>
#include <QPrinter>

namespace
{
// Built on first use, so it can be set at any time; while it is empty, the real dialog runs.
std::function<bool(QPrintDialog &)> &Answer()
{
    static std::function<bool(QPrintDialog &)> answer;
    return answer;
}
} // namespace

bool ExecPrintDialog(QPrintDialog &dialog)
{
    GuardFileCompleters(dialog);
    const bool accepted = Answer() ? Answer()(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted)
        return false;
    const QPrinter *printer = dialog.printer();
    if (printer && printer->outputFormat() == QPrinter::PdfFormat &&
        !printer->outputFileName().isEmpty())
        return AcceptUserFile(&dialog, printer->outputFileName());
    return true;
}

void SetPrintDialogAnswer(std::function<bool(QPrintDialog &)> answer)
{
    Answer() = std::move(answer);
}

#pragma once

#include <QString>

// Buttons and icons of a message, and the answers, with the values of the
// Windows message box, so that answers compared with those numbers and
// styles combined from them keep their meaning.
enum MessageStyle : unsigned {
    MSG_OK = 0x0,
    MSG_OKCANCEL = 0x1,
    MSG_YESNOCANCEL = 0x3,
    MSG_YESNO = 0x4,
    MSG_BUTTON_MASK = 0xF,
    MSG_ICONERROR = 0x10,
    MSG_ICONQUESTION = 0x20,
    MSG_ICONWARNING = 0x30,
    MSG_ICONINFORMATION = 0x40,
    MSG_ICON_MASK = 0xF0,
};

enum MessageAnswer : int {
    ANSWER_OK = 1,
    ANSWER_CANCEL = 2,
    ANSWER_YES = 6,
    ANSWER_NO = 7,
};

// How the data layer shows a message or asks a question without widgets. The
// main window shows real message boxes; tests record the calls and answer.
class CMessageSink
{
public:
    virtual ~CMessageSink() = default;

    // Shows the text with the caption (empty: the program's name) and returns
    // the button the user chose.
    virtual int ShowMessage(const QString &text, const QString &caption, unsigned style) = 0;
};

// The answer given when nobody can be asked: the harmless choice, so that an
// operation never goes ahead on a question no one saw.
int DefaultMessageAnswer(unsigned style);

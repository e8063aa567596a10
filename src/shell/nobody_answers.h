#pragma once

#include <QObject>

// While one lives nobody is there to answer the program: an end from outside
// waits for the command under way. A box, dialog or menu open when it is made,
// and every one shown while it lives, is closed as Escape closes it (a
// message with its OK, a question with its No or Cancel, a dialog or menu
// cancelled), and so is a drag under way, so that the command finishes and
// the end can follow. What such a message says goes to the error output, as
// when the display is gone. A window that refuses to close stays until
// someone answers it.
// A box whose shown text was fitted to the screen (broken, or cut with an
// ellipsis) keeps what it was given under this property; that whole text is
// what goes to the error output.
inline constexpr char MESSAGE_WHOLE_TEXT[] = "wholeText";

class CNobodyAnswers : public QObject
{
public:
    CNobodyAnswers();
    ~CNobodyAnswers() override;
    CNobodyAnswers(const CNobodyAnswers &) = delete;
    CNobodyAnswers &operator=(const CNobodyAnswers &) = delete;

    // Whether one lives: what would wait for a choice takes its own way.
    static bool IsWatching();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// While an end of the program waits for the command under way, nobody is
// there to answer what it asks: a box, dialog or menu, open when the end came
// or shown after it, closes as Escape closes it, and its caller goes on with
// that answer.

#include "shell/nobody_answers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace
{
// Gives up on a window nobody closed, so that a fault fails the test instead
// of hanging it; its answer is then -1.
void GiveUpAfterAWhile(QDialog &dialog)
{
    QTimer::singleShot(5000, &dialog, [&dialog] { dialog.done(-1); });
}
} // namespace

TEST(NobodyAnswersTest, BoxesDialogsAndMenusTakeTheAnswerOfNobody)
{
    using B = QMessageBox;
    // The buttons and Escape of the program's messages and questions.
    const struct {
        const char *kind;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton escape;
        int answer;
    } cases[] = {{"message", B::Ok, B::NoButton, B::Ok},
                 {"yes or no", B::Yes | B::No, B::No, B::No},
                 {"yes, no or cancel", B::Yes | B::No | B::Cancel, B::Cancel, B::Cancel},
                 {"ok or cancel", B::Ok | B::Cancel, B::Cancel, B::Cancel},
                 {"yes or no, no escape set", B::Yes | B::No, B::NoButton, B::No}};
    const CNobodyAnswers nobody;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        QMessageBox box;
        box.setText(QStringLiteral("Shown while the end waits"));
        box.setStandardButtons(c.buttons);
        if (c.escape != B::NoButton)
            box.setEscapeButton(c.escape);
        GiveUpAfterAWhile(box);
        EXPECT_EQ(box.exec(), c.answer);
    }
    QDialog dialog;
    GiveUpAfterAWhile(dialog);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    QMenu menu;
    menu.addAction(QStringLiteral("Choice"));
    QTimer::singleShot(5000, &menu, &QMenu::close);
    EXPECT_EQ(menu.exec(QPoint(20, 20)), nullptr);
}

TEST(NobodyAnswersTest, TheWindowsOpenWhenTheEndComesCloseAsWell)
{
    // A dialog that asks a question of its own: both are open when the end
    // comes; the question is answered No, then the dialog is cancelled.
    std::unique_ptr<CNobodyAnswers> nobody;
    QDialog dialog;
    int questionAnswer = 0;
    QTimer::singleShot(0, &dialog, [&] {
        QMessageBox question(QMessageBox::Question, QString(), QStringLiteral("Sure?"),
                             QMessageBox::Yes | QMessageBox::No, &dialog);
        QTimer::singleShot(0, &question,
                           [&nobody] { nobody = std::make_unique<CNobodyAnswers>(); });
        GiveUpAfterAWhile(question);
        questionAnswer = question.exec();
    });
    GiveUpAfterAWhile(dialog);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(questionAnswer, QMessageBox::No);
    ASSERT_NE(nobody, nullptr);

    // Once the end goes ahead someone answers again: the box waits for its
    // click.
    nobody.reset();
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("Keep the words?"),
                    QMessageBox::Yes | QMessageBox::No);
    QTimer::singleShot(300, &box, [&box] { box.button(QMessageBox::Yes)->click(); });
    GiveUpAfterAWhile(box);
    EXPECT_EQ(box.exec(), QMessageBox::Yes);
}

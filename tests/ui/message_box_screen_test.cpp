// A message box stays on the screen whatever its text: a damaged value echoed
// whole made a box far taller than the screen, its button out of reach.

#include "ui/ui_utils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

TEST(MessageBoxOnScreen, ALongTextKeepsTheBoxAndItsButtonOnTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    QString words;
    for (int i = 0; words.size() < 70000; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    QString lines;
    for (int i = 0; i < 3000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"OneRunWithoutBlanks", QStringLiteral("The table holds the value ") + QString(70000, u'x')},
        {"ManyWords", words},
        {"ManyLines", lines},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Title"), c.text, QMessageBox::Ok);
        KeepMessageBoxOnScreen(box, screen);
        box.show();
        QTRY_VERIFY(box.isVisible());
        QAbstractButton *ok = box.button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_LE(box.frameGeometry().width(), screen.width());
        EXPECT_LE(box.frameGeometry().height(), screen.height());
        EXPECT_TRUE(ok->isVisible());
        EXPECT_TRUE(box.rect().contains(QRect(ok->mapTo(&box, QPoint(0, 0)), ok->size())));
        // What is cut from the box is still there to read, in its details.
        EXPECT_LT(box.text().size(), c.text.size());
        EXPECT_TRUE(box.text().endsWith(QChar(0x2026)));
        EXPECT_EQ(box.detailedText(), c.text);
        box.close();
    }
}

TEST(MessageBoxOnScreen, AShortTextStaysAsItIs)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Title"),
                    QStringLiteral("The file could not be opened.\n\nIt is locked."), QMessageBox::Ok);
    KeepMessageBoxOnScreen(box, QRect(0, 0, 1280, 800));
    EXPECT_EQ(box.text(), QStringLiteral("The file could not be opened.\n\nIt is locked."));
    EXPECT_TRUE(box.detailedText().isEmpty());
}

} // namespace

/*
 * Checks how the properties of nodes and links reach their dialogs and come back. NodePropertiesOf
 * and LinkPropertiesOf fill a values struct, a dialog edits it, and WriteNodeProperties or
 * WriteLinkProperties stores it within bounds. The first tests use these functions without a
 * dialog. Others go through CModelerCanvas, with lambdas in its hooks playing the user, or drive a
 * dialog directly with typed keys and clicks. One test sends mouse and key events to the canvas
 * itself, where a drag must select the node before Delete can remove it.
 */
#include "modeler/modeler_canvas.h"
#include "modeler/modeler_property_dlgs.h"
#include "modeler_fixture.h"
#include "ui/control_id.h"

#include <QComboBox>
#include <QFont>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

TEST(PropertyWriteBack, NodeNumbersShapesAndFaces)
{
    MapNode node;
    node.m_fFontSize = 13.333f;
    node.m_fBorderWidth = 3.5f;
    node.m_strFontName = QStringLiteral("Verdana");
    // Fractions are cut off on the way into the dialog: 13.333 becomes 13 and 3.5 becomes 3.
    NodePropertyValues v = NodePropertiesOf(node);
    EXPECT_EQ(v.fontSize, 13);
    EXPECT_EQ(v.borderWidth, 3);
    v.fontName.clear(); // nothing chosen in the list
    WriteNodeProperties(v, node);
    // The font size is stored even when nobody edited it, so the node loses its fraction here; the
    // border width is treated differently.
    EXPECT_FLOAT_EQ(node.m_fFontSize, 13);
    EXPECT_FLOAT_EQ(node.m_fBorderWidth, 3.5f); // its field did not change
    EXPECT_EQ(node.m_strFontName, QStringLiteral("Verdana"));

    // The width factor is held to 1..99 and the border to 1..9999: 150 gives 99, 12000 gives 9999,
    // and 0 or -5 gives 1.
    struct Case {
        int factor, border;
        float outFactor, outBorder;
    } cases[] = {{150, 0, 99, 1}, {0, 12000, 1, 9999}, {-5, 7, 1, 7}};
    // Node and values carry over from row to row. Each row's border differs from the one before,
    // so the rule that keeps an unchanged border never applies here.
    for (const Case &c : cases) {
        v.widthFactor = c.factor;
        v.borderWidth = c.border;
        WriteNodeProperties(v, node);
        EXPECT_FLOAT_EQ(node.m_fTextWidthFactor, c.outFactor);
        EXPECT_FLOAT_EQ(node.m_fBorderWidth, c.outBorder);
    }

    MapNode code;
    code.m_nShape = SHAPE_CODE;
    NodePropertyValues cv = NodePropertiesOf(code);
    EXPECT_FALSE(cv.shapeEditable);
    // The write-back itself must refuse the new shape; a disabled control in the dialog would not
    // be enough.
    cv.shape = SHAPE_RECTANGLE;
    WriteNodeProperties(cv, code);
    EXPECT_EQ(code.m_nShape, SHAPE_CODE);
    // The top byte becomes FF and the other three stay.
    EXPECT_EQ(OpaqueColor(0x80336699u), 0xFF336699u);
}

TEST(PropertyWriteBack, ArrowButtonsAndWidths)
{
    // Stored arrow value, then button index. Values 2 and 3 trade places, and a value outside the
    // range, such as 7, falls back to button 0.
    const int table[][2] = {{0, 0}, {1, 1}, {3, 2}, {2, 3}, {7, 0}};
    for (const auto &row : table)
        EXPECT_EQ(ArrowButtonOf(row[0]), row[1]) << row[0];
    MapLink link;
    // 3 is one of the swapped values, so it comes back as 3 only if reading and writing use
    // matching tables.
    link.m_nArrows = 3;
    LinkPropertyValues v = LinkPropertiesOf(link);
    v.width = 0;
    v.fontName.clear();
    WriteLinkProperties(v, link);
    EXPECT_EQ(link.m_nArrows, 3);
    EXPECT_EQ(link.m_nWidth, 1);
    EXPECT_EQ(link.m_strFontName, QStringLiteral("Verdana"));
}

// The dialogs on the canvas: what the controls show and what OK writes.
TEST(PropertyDialogs, CanvasWritesAcceptedValuesBack)
{
    UseUiStrings({{102013, QStringLiteral("Fill colour...")}});
    CModelerCanvas canvas;
    CModelerCanvasState &s = canvas.State();
    s.m_nodes.append(LaidOutNode(1, 0, 0, 40, 40));
    s.m_nodes.append(LaidOutNode(2, 100, 0, 40, 40));
    // Half transparent at first, so the opaque colour expected later cannot be left over from
    // here.
    s.m_nodes[0].m_crFill = 0x80FFFFFF;
    s.m_nodes[0].m_strPicturePath = QStringLiteral("/nonexistent/picture.png");
    s.m_nodes[1].m_nShape = SHAPE_TEXT;
    s.AddLink(1, 2, 3, 1, 0xFF000000);
    // A fixed list keeps the test independent of the fonts installed on the machine.
    canvas.m_fontNames = [] { return QStringList{QStringLiteral("Arial"), QStringLiteral("Verdana")}; };

    // The hook stands where the dialog would wait for the user; its result tells the canvas
    // whether to write the values back.
    canvas.m_runDialog = [](QDialog *d) {
        d->show();
        for (QWidget *w : d->findChildren<QWidget *>()) {
            const QLabel *label = qobject_cast<QLabel *>(w);
            const QAbstractButton *button = qobject_cast<QAbstractButton *>(w);
            const QString text = label ? label->text() : button ? button->text() : QString();
            EXPECT_FALSE(text.startsWith(QStringLiteral("@STR"))) << qPrintable(text);
        }
        // This cast holds because the lambda is used for a node alone; the link and options
        // dialogs get lambdas of their own.
        auto *dlg = static_cast<CNodePropertiesDlg *>(d);
        dlg->m_chooseColor = [](QWidget *, std::uint32_t &c) {
            // The picked colour has alpha 0x40, which must become 0xFF before it reaches the node.
            c = 0x40102030;
            return true;
        };
        for (QPushButton *b : d->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("Fill colour..."))
                b->click();
        }
        d->accept();
        return d->result() == QDialog::Accepted;
    };
    // The first argument is the kind, 1 for a node and 2 for a link; the second is the index in
    // that list.
    canvas.EditProperties(1, 0);
    EXPECT_EQ(s.m_nodes[0].m_crFill, 0xFF102030u); // chosen colours are opaque
    // The path survives OK although no picture could be loaded from it.
    EXPECT_EQ(s.m_nodes[0].m_strPicturePath, QStringLiteral("/nonexistent/picture.png"));
    EXPECT_FALSE(s.m_nodes[0].HasPicture());

    // Letters cannot go into the font size; a text node's shape list is off
    // and its shape stays.
    canvas.m_runDialog = [](QDialog *d) {
        d->show();
        int numbers = 0;
        // Direct children only: spin boxes and editable combo boxes have line edits of their own
        // inside, which are not meant here.
        for (QLineEdit *e : d->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!e->validator())
                continue;
            QString typed = QStringLiteral("1x");
            int pos = 0;
            // Invalid is the state that makes a line edit reject the keystroke; Intermediate would
            // let the letter in.
            EXPECT_EQ(e->validator()->validate(typed, pos), QValidator::Invalid);
            ++numbers;
        }
        EXPECT_GE(numbers, 1);
        int disabled = 0;
        for (QComboBox *c : d->findChildren<QComboBox *>())
            disabled += c->isEnabled() ? 0 : 1;
        EXPECT_EQ(disabled, 1);
        d->accept();
        return true;
    };
    canvas.EditProperties(1, 1);
    EXPECT_EQ(s.m_nodes[1].m_nShape, SHAPE_TEXT);

    canvas.m_runDialog = [](QDialog *d) {
        d->show();
        // The indexes below rely on findChildren returning the buttons in the order ArrowButtonOf
        // numbers them. Arrow value 3 shows as button 2, and checking button 3 stores 2.
        auto radios = d->findChildren<QRadioButton *>();
        EXPECT_EQ(radios.size(), 4);
        EXPECT_TRUE(radios[2]->isChecked());
        radios[3]->setChecked(true);
        d->accept();
        return true;
    };
    canvas.EditProperties(2, 0);
    EXPECT_EQ(s.m_links[0].m_nArrows, 2);
    // Neither call may open a dialog: 3 is no known kind, and there is no link at index 5. The
    // hook would report it, since the link's checked button is no longer radios[2].
    canvas.EditProperties(3, 0); // nothing
    canvas.EditProperties(2, 5);

    canvas.m_runDialog = [](QDialog *d) {
        d->show();
        d->findChild<QComboBox *>()->setCurrentIndex(3);
        d->accept();
        return true;
    };
    EXPECT_TRUE(canvas.EditOptions());
    EXPECT_EQ(s.m_nPictureSize, 3);
}

// The dialog is the user's for a while; the values go to the node or link
// it was opened for, also when nodes were put in front of them meanwhile.
TEST(PropertyDialogs, ValuesGoToWhatWasEditedWhenTheNodesChangeMeanwhile)
{
    CModelerCanvas canvas;
    CModelerCanvasState &s = canvas.State();
    s.m_nodes.append(LaidOutNode(1, 0, 0, 40, 40));
    s.m_nodes.append(LaidOutNode(2, 100, 0, 40, 40));
    s.m_nodes[0].m_strText = QStringLiteral("first");
    s.m_nodes[1].m_strText = QStringLiteral("second");
    s.AddLink(2, 1, 0, 1, 0xFF000000);
    s.AddLink(1, 2, 0, 1, 0xFF000000);
    canvas.m_fontNames = [] { return QStringList{QStringLiteral("Verdana")}; };
    canvas.m_runDialog = [&s](QDialog *d) {
        MapNode front = LaidOutNode(3, 300, 0, 40, 40);
        front.m_strText = QStringLiteral("front");
        // This moves "second" from index 1 to 2 while its dialog is open. Writing back by the old
        // index would change "first", and a reference held across the prepend could dangle.
        s.m_nodes.prepend(front);
        d->show();
        for (QLineEdit *edit : d->findChildren<QLineEdit *>())
            if (edit->text() == QStringLiteral("second"))
                edit->setText(QStringLiteral("second, edited"));
        d->accept();
        return true;
    };
    canvas.EditProperties(1, 1);
    QStringList texts;
    for (const MapNode &node : s.m_nodes)
        texts << node.m_strText;
    EXPECT_EQ(texts, (QStringList{"front", "first", "second, edited"}));

    // The link 1 -> 2, the second; a link put in front meanwhile.
    canvas.m_runDialog = [&s](QDialog *d) {
        MapLink front;
        front.m_nFromId = 3;
        front.m_nToId = 1;
        // The list is now 3 -> 1, 2 -> 1, 1 -> 2, so the edited link stands at index 2 and its old
        // index 1 names another.
        s.m_links.prepend(front);
        d->findChildren<QRadioButton *>()[3]->setChecked(true);
        d->accept();
        return true;
    };
    canvas.EditProperties(2, 1);
    ASSERT_EQ(s.m_links.size(), 3);
    EXPECT_EQ(s.m_links[1].m_nArrows, 0); // 2 -> 1
    EXPECT_EQ(s.m_links[2].m_nFromId, 1);
    EXPECT_EQ(s.m_links[2].m_nArrows, 2);

    // So does the geo link chosen for a node in its menu.
    canvas.m_promptForFile = [&s](int) {
        // Removing "front" while the prompt is open moves the chosen node from index 2 to 1, which
        // leaves plan.hit past the end of the list.
        s.m_nodes.removeFirst();
        return QStringLiteral("/nonexistent/places.kml");
    };
    CanvasMenuPlan plan;
    plan.menuId = MENU_CANVAS_NODE;
    plan.hit = 2; // "second, edited"
    canvas.RunPopupCommand(plan, CMD_GEO_LINK, QPoint(5, 5));
    ASSERT_EQ(s.m_nodes.size(), 2);
    EXPECT_TRUE(s.m_nodes[0].m_strGeoLink.isEmpty());
    EXPECT_EQ(s.m_nodes[1].m_strGeoLink, QStringLiteral("/nonexistent/places.kml"));
}

// The widget's events reach the controller: a drag moves a node, Delete removes it.
TEST(CanvasEvents, DragAndDeleteThroughTheWidget)
{
    CModelerCanvas canvas;
    canvas.resize(400, 300);
    canvas.show();
    CModelerCanvasState &s = canvas.State();
    s.Attach(nullptr, &canvas);
    // With zoom 1 and no scrolling, a pixel in the view is a unit on the map. The drag from (20,
    // 20) to (50, 40) then moves the node by exactly (30, 20), from (10, 10) to (40, 30).
    s.m_fZoom = 1;
    s.m_fScrollX = s.m_fScrollY = 0;
    s.m_nodes.append(LaidOutNode(1, 10, 10, 40, 40));
    QWidget *view = canvas.viewport();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    // No button changes during a move, but the left one is listed as held, which tells a drag from
    // mere hovering.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 40), view->mapToGlobal(QPointF(50, 40)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    EXPECT_FLOAT_EQ(s.m_nodes[0].m_x, 40);
    EXPECT_FLOAT_EQ(s.m_nodes[0].m_y, 30);
    EXPECT_TRUE(s.m_nodes[0].m_bSelected);
    // Mouse events go to the viewport, keys to the canvas. Delete acts on the selection the press
    // has just made.
    QTest::keyClick(&canvas, Qt::Key_Delete);
    EXPECT_TRUE(s.m_nodes.isEmpty());
}

// A node's face that is not installed: the list shows the family it is drawn
// with, and the stored name stays unless the user picks another.
TEST(PropertyDialogs, NodeFaceNotInstalledShowsItsStandIn)
{
    const QString missing = QStringLiteral("Talver Missing Face");
    // Which family replaces a missing one depends on the machine, so it is asked for at run time.
    const QString drawn = QFontInfo(QFont(missing)).family();
    ASSERT_FALSE(drawn.isEmpty());
    // The drawn family stands in the middle, so a list that merely showed its first entry would
    // fail.
    const QStringList installed = {QStringLiteral("Aaa Face"), drawn, QStringLiteral("Zzz Face")};
    for (bool pickAnother : {false, true}) {
        SCOPED_TRACE(pickAnother);
        NodePropertyValues values;
        values.fontName = missing;
        CNodePropertiesDlg dialog(values, installed);
        dialog.show();
        QComboBox *fonts = nullptr;
        // The dialog has other combo boxes too; the font list is known by an entry no other would
        // hold.
        for (QComboBox *c : dialog.findChildren<QComboBox *>())
            if (c->findText(QStringLiteral("Aaa Face")) >= 0)
                fonts = c;
        ASSERT_NE(fonts, nullptr);
        EXPECT_EQ(fonts->currentText(), drawn);
        if (pickAnother)
            fonts->setCurrentIndex(2);
        // The call goes through QDialog, where accept() is public; as it is virtual, the dialog's
        // own version still runs.
        static_cast<QDialog &>(dialog).accept();
        EXPECT_EQ(dialog.m_values.fontName, pickAnother ? QStringLiteral("Zzz Face") : missing);
    }
    // Not even the stand-in among the names: it is added, so a face shows.
    NodePropertyValues values;
    values.fontName = missing;
    CNodePropertiesDlg dialog(values, {QStringLiteral("Aaa Face")});
    dialog.show();
    QComboBox *fonts = nullptr;
    for (QComboBox *c : dialog.findChildren<QComboBox *>())
        if (c->findText(QStringLiteral("Aaa Face")) >= 0)
            fonts = c;
    ASSERT_NE(fonts, nullptr);
    EXPECT_EQ(fonts->currentText(), drawn);
    static_cast<QDialog &>(dialog).accept();
    EXPECT_EQ(dialog.m_values.fontName, missing);
}

// Numbers typed into the width boxes are taken whole and bounded at OK; the
// arrows keep to the bounds.
TEST(PropertyDialogs, NodeWidthsTypedAreBoundedAtOk)
{
    // The numbers are typed as text, so a box must let 150 or -7 stand until OK and not cut digits
    // off on the way.
    struct Case {
        const char *typedWidth, *typedBorder;
        float width, border;
    } cases[] = {
        {"150", "12000", 99, 9999}, {"0", "0", 1, 1}, {"42", "250", 42, 250}, {"-7", "3", 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typedWidth);
        MapNode node;
        // The two start values must differ, because the loop below tells the boxes apart by them.
        node.m_fTextWidthFactor = 10;
        node.m_fBorderWidth = 5;
        CNodePropertiesDlg dialog(NodePropertiesOf(node), {QStringLiteral("Arial")});
        dialog.show();
        QSpinBox *width = dialog.findChild<QSpinBox *>(), *border = nullptr;
        for (QSpinBox *box : dialog.findChildren<QSpinBox *>())
            if (box->value() == 5)
                border = box;
            else if (box->value() == 10)
                width = box;
        ASSERT_TRUE(width && border);
        for (auto [box, typed] : {std::pair{width, c.typedWidth}, std::pair{border, c.typedBorder}}) {
            box->setFocus();
            // Without the selection, the typed digits would join the old number instead of
            // replacing it.
            box->selectAll();
            QTest::keyClicks(box, QString::fromLatin1(typed));
        }
        static_cast<QDialog &>(dialog).accept();
        WriteNodeProperties(dialog.m_values, node);
        EXPECT_EQ(node.m_fTextWidthFactor, c.width);
        EXPECT_EQ(node.m_fBorderWidth, c.border);
    }
    // The arrows stop at the bounds.
    MapNode node;
    node.m_fTextWidthFactor = 99;
    CNodePropertiesDlg dialog(NodePropertiesOf(node), {QStringLiteral("Arial")});
    for (QSpinBox *box : dialog.findChildren<QSpinBox *>())
        if (box->value() == 99) {
            box->stepUp();
            EXPECT_EQ(box->value(), 99);
        }
}

// A number field emptied or left with a lone sign is refused with a message,
// whether OK is clicked or Enter pressed in the field: the dialog stays open
// with what was typed, nothing is taken, and a whole number then goes through.
TEST(PropertyDialogs, NodeNumberThatIsNoWholeNumberIsRefusedAndTheDialogStays)
{
    UseUiStrings({{102032, QStringLiteral("Please enter a whole number.")}});
    // Control ids for FindControl; the OK button has id 1.
    constexpr int FONT_SIZE = 101, WIDTH = 1176, BORDER = 1178;
    struct Case {
        int field;
        const char *typed;
        bool byEnter;
    } cases[] = {{FONT_SIZE, "", false}, {WIDTH, "", false}, {BORDER, "", false},
                 {WIDTH, "", true},      {BORDER, "", true}, {WIDTH, "-", false},
                 {BORDER, "+", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " '" << c.typed << "' " << c.byEnter);
        MapNode node;
        node.m_fFontSize = 12;
        node.m_fTextWidthFactor = 10;
        node.m_fBorderWidth = 5;
        CNodePropertiesDlg dialog(NodePropertiesOf(node), {QStringLiteral("Arial")});
        dialog.show();
        dialog.activateWindow();
        // Focus and key presses depend on the window being active, which the window system may
        // grant with a delay.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QWidget *field = FindControl(&dialog, c.field);
        auto *ok = qobject_cast<QPushButton *>(FindControl(&dialog, 1));
        ASSERT_TRUE(field && ok);
        const auto retype = [&](const QString &typed) {
            field->setFocus();
            if (auto *box = qobject_cast<QSpinBox *>(field))
                box->selectAll();
            else
                static_cast<QLineEdit *>(field)->selectAll();
            // Deleting first matters for the empty cases: keyClicks sends nothing for an empty
            // string, so the old number would stay.
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, typed);
        };
        const auto shown = [&] {
            // The text is compared and not value(), since a spin box has no number for an empty
            // field or a lone sign.
            auto *box = qobject_cast<QSpinBox *>(field);
            return box ? box->text() : static_cast<QLineEdit *>(field)->text();
        };
        retype(QString::fromLatin1(c.typed));

        QStringList told;
        QTimer answer;
        answer.setSingleShot(true);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                told << box->text();
                box->accept();
            }
        });
        // The message box runs its own event loop inside the click or key press below, so its
        // answer has to be queued beforehand. The timer fires in that loop, notes the text and
        // closes the box.
        answer.start(0);
        if (c.byEnter)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::mouseClick(ok, Qt::LeftButton);
        // Exactly one message: a missing or different one fails here.
        EXPECT_EQ(told, QStringList{QStringLiteral("Please enter a whole number.")});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(shown(), QString::fromLatin1(c.typed)); // there to be mended
        // The focus is back in the refused field, so the user can type on at once.
        EXPECT_EQ(dialog.focusWidget(), field);

        // 7 lies within the bounds of each field tried here, so it must arrive unchanged.
        retype(QStringLiteral("7"));
        QTest::mouseClick(ok, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        WriteNodeProperties(dialog.m_values, node);
        EXPECT_FLOAT_EQ(c.field == FONT_SIZE ? node.m_fFontSize
                        : c.field == WIDTH   ? node.m_fTextWidthFactor
                                             : node.m_fBorderWidth,
                        7);
    }
}

#pragma once

#include "modeler/modeler_canvas_owner.h"
#include "modeler/modeler_canvas_state.h"

#include <QAbstractScrollArea>

#include <functional>

class QPrinter;

// A canvas of the modeler window: the map or the model library. It owns the
// model state, paints it and carries the scroll bars; the state tells it
// when to repaint and where the bars stand.
class CModelerCanvas : public QAbstractScrollArea, public CModelerCanvasOwner
{
    Q_OBJECT
public:
    explicit CModelerCanvas(QWidget *parent = nullptr, bool library = false);

    CModelerCanvasState &State() { return m_state; }
    const CModelerCanvasState &State() const { return m_state; }

    // Asks for a JPEG or BMP file and writes the whole model into it.
    void ExportPicture();
    // The export without the dialog; false with the reason told.
    bool ExportPictureTo(const QString &chosen, bool bmpEntry);
    // The index of the writer of the MIME type, -1 when there is none.
    static int GetEncoderClsid(const QByteArray &mimeType);
    // Lets the user choose a picture file for the node.
    bool ChoosePicture(int nodeIndex);
    // Prints the model on one page, through the print dialog.
    void Print();

    // -- CModelerCanvasOwner --
    void Repaint() override;
    void SetScrollBar(bool horizontal, int minimum, int maximum, int page, int position) override;
    void SetScrollPos(bool horizontal, int position) override;
    QSize ClientSize() const override;
    void LoadNodePicture(MapNode &node, bool library) override;
    QString ChooseModelFileToSave(const QString &title, const QString &filter) override;
    QString ChooseModelFileToOpen(const QString &title, const QString &filter) override;
    void ReportFileError(const QString &path, const QString &reason) override;
    QString LibraryFilePath() const override;
    bool ChooseNodePicture(int nodeIndex) override { return ChoosePicture(nodeIndex); }
    void CanvasChanged() override
    {
        if (m_changed)
            m_changed();
    }

    // The window is told of every change of the model (commands, captions).
    std::function<void()> m_changed;

    // Hooks the tests replace: messages and file choices.
    std::function<void(const QString &)> m_tell;
    // Title, filter ("Name (*.x);;..."), the chosen filter out; empty: cancelled.
    std::function<QString(const QString &, const QString &, QString *)> m_chooseSaveFile;
    std::function<QString(const QString &, const QString &)> m_chooseOpenFile;

protected:
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Project objects dragged from the panes ("TALObject") become nodes.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void OnScrollAction(bool horizontal, int action);
    // "Name (*.a)|*.a||" filters of the string table as Qt writes them.
    static QString QtFilter(const QString &filter);

    CModelerCanvasState m_state;
    bool m_settingBars = false;
};

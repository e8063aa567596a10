#pragma once

#include "modeler/canvas_controller.h"
#include "modeler/map_painter_cache.h"
#include "modeler/modeler_canvas_owner.h"
#include "modeler/modeler_canvas_state.h"

#include <QAbstractScrollArea>
#include <QPixmap>

#include <functional>

class QDialog;
class QMenu;
class QPrinter;
class QRubberBand;
class CRTFTipCtrl;

// A canvas of the modeler window: the map or the model library. It owns the
// model state, paints it and carries the scroll bars; the state tells it
// when to repaint and where the bars stand.
class CModelerCanvas : public QAbstractScrollArea, public CModelerCanvasOwner, public CCanvasEditHost
{
    Q_OBJECT
public:
    explicit CModelerCanvas(QWidget *parent = nullptr, bool library = false);
    ~CModelerCanvas() override;

    CModelerCanvasState &State() { return m_state; }
    const CModelerCanvasState &State() const { return m_state; }
    CCanvasController &Controller() { return m_ctl; }

    // -- editing commands and their enabling (modeler_canvas_edit.cpp) --
    void SetMode(int mode, int subMode);
    bool DeleteSelection();
    void EditSelected();
    void GroupSelection();
    void UngroupSelection();
    void BringToFront();
    void SendToBack();
    void CopyStyle();
    void PasteStyle();
    void CopyNode();
    bool PasteNode();
    bool DeleteLayer(int layerId);
    bool SetLayerVisible(int layerId, bool visible);
    void SetSelectionLayer(int layerId);
    bool DeleteStoredModel(int modelId, bool &wasOpen);
    void GrowOrZoomIn(int steps) { m_state.GrowOrZoomIn(steps); }
    void ShrinkOrZoomOut(int steps) { m_state.ShrinkOrZoomOut(steps); }
    void ResetZoom() { m_state.ResetZoom(); }
    void FitToView() { m_state.FitToView(); }
    // The grid and picture-size options; true when changed.
    bool EditOptions();
    bool CanGroup() const;
    bool CanUngroup() const;
    bool CanPasteStyle() const;
    bool CanCopyNode() const;
    bool HasCopiedNode() const;
    bool HasSelection(bool withLinks) const;
    int CountSelected(bool withLinks) const;
    bool HasSingleSelection() const;
    int GetFirstSelected(int &kind) const;
    bool HasBackground() const;
    bool IsBackgroundSelected() const;
    int GetSelectionLayer() const;

    // -- CCanvasEditHost --
    void OpenGeoLink(const QString &path) override;
    void NotifyNodeClicked(int index, QPoint device) override;
    void OpenNodeTarget(int index, QPoint device) override;
    void EditProperties(int kind, int index) override;
    void SendNodeToWindow(int index, bool toLibrary) override;
    void ShowRubberBand(const QRect &device, bool visible) override;
    void ArmNodeTip(int index, bool marker, const QRect &device) override;

    // What the modeler window wires: a node clicked or opened (index into
    // the nodes), a node sent to the window (onto the map, or into the
    // library), and the menu commands the main window carries out (object
    // commands of a node, new code, linked file, geo-link or background
    // node at a point) with the node index (-1 on empty space) and the
    // click point in screen coordinates.
    std::function<void(int, QPoint)> m_onNodeClicked;
    std::function<void(int, QPoint)> m_onOpenNodeTarget;
    std::function<void(int, bool)> m_onSendNode;
    std::function<void(int, int, QPoint)> m_onWindowCommand;
    // The main window's file dialog of a kind (12 any file, 13 KML); empty: cancelled.
    static constexpr int FILE_KIND_ANY = 12;
    static constexpr int FILE_KIND_KML = 13;
    std::function<QString(int)> m_promptForFile;
    // Shows a popup at a screen point and returns the chosen command (0: none).
    std::function<int(QMenu *, QPoint)> m_execMenu;
    // The installed font faces (the main window's list); runs a dialog, true on OK.
    std::function<QStringList()> m_fontNames;
    std::function<bool(QDialog *)> m_runDialog;
    // The coded segment's text of a coding id, for the hover tip.
    std::function<QString(int)> m_codingText;

    // Carries out the command chosen in a context menu opened at a device
    // point (0: none chosen).
    void RunPopupCommand(const CanvasMenuPlan &plan, int command, QPoint device);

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
    void Tell(const QString &text) override;
    QString ChooseModelFileToOpen(const QString &title, const QString &filter) override;
    void ReportFileError(const QString &path, const QString &reason, bool reading) override;
    QString LibraryFilePath() const override;
    bool ChooseNodePicture(int nodeIndex) override { return ChoosePicture(nodeIndex); }
    void CanvasChanged() override
    {
        if (m_changed)
            m_changed();
    }

    // The window is told of every change of the model (commands, captions).
    std::function<void()> m_changed;
    // Drops of project objects: what the window allows, and the node a drop
    // made or found.
    std::function<bool(int topic, int id, const CIdArray &ids)> m_acceptDrop;
    std::function<void(int nodeId)> m_afterDrop;

    // Hooks the tests replace: messages and file choices.
    std::function<void(const QString &)> m_tell;
    // What a finished export reports; it does not wait for an answer.
    std::function<void(const QString &)> m_inform;
    // Title, filter ("Name (*.x);;..."), the chosen filter out; empty: cancelled.
    // (prompt's site name, title, filter[, chosen filter]) -> the chosen file
    std::function<QString(const char *, const QString &, const QString &, QString *)> m_chooseSaveFile;
    std::function<QString(const char *, const QString &, const QString &)> m_chooseOpenFile;

protected:
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Project objects dragged from the panes ("TALObject") become nodes.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Mouse, wheel and keys (modeler_canvas_mouse.cpp).
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QStringList FontNamesForDialogs() const;
    bool RunDialog(QDialog *dialog);
    void OnRButtonUp(QPoint device);
    // The popup of a menu resource with its texts localised; null when the
    // bundle lacks it. The checked command is shown checked.
    QMenu *MakePopup(const MenuEntry &popup, int checkedCommand);

    void OnScrollAction(bool horizontal, int action);
    // "Name (*.a)|*.a||" filters of the string table as Qt writes them.
    static QString QtFilter(const QString &filter);

    CModelerCanvasState m_state;
    CCanvasController m_ctl{m_state, this};
    // Link end points and reaches kept between paints.
    CMapPaintCache m_paintCache;
    // The picture of the last paint with the zoom and the place of the
    // model's origin it was drawn with: a pan moves it and draws only the
    // strips that come into view.
    QPixmap m_backing;
    float m_backingZoom = 0;
    QPoint m_backingOrigin;
    QRubberBand *m_pBand = nullptr;
    CRTFTipCtrl *m_pTip = nullptr;
    bool m_settingBars = false;
};

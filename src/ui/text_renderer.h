#pragma once

#include "ui/rich_edit50_ctrl.h"

class QPaintDevice;
class QPainter;

// A hidden rich edit that draws a plain text with colour, bold and underline
// into any rectangle of any painter; owner-drawn lists, trees, charts and the
// modeler use the three that start-up creates for their labels.
class CTextRenderer : public CRichEdit50Ctrl
{
    Q_OBJECT

public:
    enum Alignment { ALIGN_LEFT = 0, ALIGN_CENTER = 1, ALIGN_RIGHT = 2 };

    CTextRenderer();

    // The reference device gives the twips-per-pixel factors (null: the screen).
    bool Create(const QPaintDevice *reference, int alignment, const QString &faceName,
                int heightTwips);
    // Nothing is drawn for an empty text. The rectangle is in pixels.
    void DrawText(QPainter *painter, const QString &text, int left, int top, int right, int bottom,
                  COLORREF textColor, COLORREF backColor, bool bold, bool underline);
    void Destroy();

    double TwipsPerPixelX() const { return m_twipsX; }
    double TwipsPerPixelY() const { return m_twipsY; }

private:
    double m_twipsX = 1.0;
    double m_twipsY = 1.0;
    int m_alignment = ALIGN_LEFT;
    bool m_created = false;
};

// The three shared renderers (left-, right- and centre-aligned); start-up
// creates them and destroys them at exit. Null until then.
extern CTextRenderer *g_textRenderers[3];
// The shared renderer of an alignment (CTextRenderer::Alignment); null until
// start-up made them.
CTextRenderer *SharedTextRenderer(int alignment);

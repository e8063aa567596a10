// Node pictures: loaded at the size class of the node, so a large picture is
// held as a thumbnail, never whole.

#include "modeler/map_node.h"
#include "platform/held_files.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace
{

// Pictures drawn by Windows metafiles cannot be read here: the node shows a
// light grey box naming the file instead.
QImage MetafilePlaceholder(const QString &path)
{
    QImage image(300, 225, QImage::Format_ARGB32);
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter painter(&image);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawRect(0, 0, 299, 224);
    QFont font;
    font.setPixelSize(16);
    painter.setFont(font);
    painter.drawText(QRect(8, 8, 284, 209), Qt::AlignCenter | Qt::TextWrapAnywhere,
                     QFileInfo(path).fileName());
    return image;
}

} // namespace

int MapNode::PictureTarget(int sizeClass, bool library, bool background)
{
    if (background || sizeClass == 0)
        return 0;
    if (library)
        return 60;
    return sizeClass == 2 ? 600 : sizeClass == 3 ? 1200 : 300;
}

bool MapNode::LoadPicture(bool library)
{
    m_picture = QImage();
    if (m_strPicturePath.isEmpty())
        return false;
    // A stored path may name the open project's file (or be made to, by a
    // link): it is never read as a picture. The node keeps its path and is
    // drawn without a picture.
    if (IsLockedFileOfThisProcess(m_strPicturePath)) {
        m_bLayoutDirty = true;
        return true;
    }
    const QString suffix = QFileInfo(m_strPicturePath).suffix().toLower();
    if (suffix == QLatin1String("wmf") || suffix == QLatin1String("emf")) {
        m_picture = MetafilePlaceholder(m_strPicturePath);
        m_bLayoutDirty = true;
        return true;
    }
    QImageReader reader(m_strPicturePath);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    const int target = PictureTarget(m_nPictureSize, library, m_bBackground);
    if (target > 0 && size.width() > 0 && size.height() > 0) {
        const double w = size.width(), h = size.height();
        const double f = std::min({1.0, 30.0 / w, 30.0 / h});
        const double k = f * target / 30.0;
        if (k < 1) {
            // Decoded straight at the thumbnail's size; its larger side is
            // the target (computed so 1000 x 0.06 gives 60, not 59).
            const int tw = int(w * f * target / 30.0 + 1e-6), th = int(h * f * target / 30.0 + 1e-6);
            reader.setScaledSize(QSize(std::max(1, tw), std::max(1, th)));
        }
    }
    // A file that cannot be decoded leaves the node drawn as without a
    // picture; its path stays, so the picture comes back with the file.
    m_picture = reader.read();
    if (!m_picture.isNull() && m_picture.format() != QImage::Format_ARGB32_Premultiplied)
        m_picture = m_picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_bLayoutDirty = true;
    return true;
}

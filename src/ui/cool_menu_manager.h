#pragma once

#include "ui/menu_resources.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>

class QImage;
class QMenu;

// The result of a typed character in an open menu.
struct MenuCharResult {
    enum Action { NONE, EXECUTE, SELECT };
    Action action = NONE;
    int position = -1;
};

// Which item a typed character reaches: the items whose text has the
// character right after its first '&' (without regard to case); one match
// runs, several select the first one after the highlighted item (or the first
// of all when none follows); no match leaves the key to the menu.
MenuCharResult FindMenuChar(const QStringList &texts, QChar typed, int highlighted);

// Dresses the menus of the main window: each command shows the image of the
// tool bar button with the same id, its keys after a tab, and its "@STR"
// text localised; typed characters reach items through their mnemonics.
class CCoolMenuManager : public QObject
{
    Q_OBJECT
public:
    explicit CCoolMenuManager(QObject *parent = nullptr);
    ~CCoolMenuManager() override;

    // Loads the strips in order; true when at least one loaded.
    bool LoadToolbars(const QList<int> &ids);
    // One strip of the bundle; false when it is missing, damaged or of
    // another image size than the first strip loaded.
    bool LoadToolbar(int id);
    // A strip from its definition and a raster bitmap, cyan marking the
    // transparent pixels.
    bool AddStrip(const StripDefinition &strip, const QImage &bitmap);
    void Destroy();

    void LoadAccelerators(const QList<AccelEntry> &table) { m_accel = table; }
    const QList<AccelEntry> &Accelerators() const { return m_accel; }

    // -1 when the command has no image.
    int ImageIndexOf(int command) const { return m_imageOf.value(command, -1); }
    QPixmap Image(int index) const;
    QIcon IconOf(int command) const;
    QSize ImageSize() const { return m_imageSize; }

    // Gives the items of a menu their images and key texts, and the menu the
    // mnemonic handling; submenus are dressed when they open.
    void ConvertMenu(QMenu *menu);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool AddImages(const StripDefinition &strip, const QList<QIcon> &images);

    QList<QIcon> m_images;
    QHash<int, int> m_imageOf;
    QSize m_imageSize;
    QList<int> m_loaded;
    QList<AccelEntry> m_accel;
};

// Images, key texts and mnemonics of the main window's menus.

#include "ui/cool_menu_manager.h"

#include "ui/ui_utils.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>

namespace
{
// Pixels of this colour are the strips' background.
const QColor STRIP_MASK(0x00, 0xFF, 0xFF);
// Property set on a menu once its event filter is installed.
const char *CONVERTED = "talCoolMenu";

// Looks at the first '&' only; a null character means there is none or that it ends the text.
QChar MnemonicOf(const QString &text)
{
    const int amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0 || amp + 1 >= text.size())
        return QChar();
    return text.at(amp + 1);
}

} // namespace

// With "&Cut", "&Copy" and "&Clear", typing "c" while item 0 is highlighted selects 1; from item 2
// nothing follows, so it wraps to 0. With no highlight, -1, the first match is taken.
MenuCharResult FindMenuChar(const QStringList &texts, QChar typed, int highlighted)
{
    MenuCharResult result;
    QList<int> matches;
    const QChar folded = typed.toLower();
    for (int i = 0; i < texts.size(); ++i) {
        const QChar m = MnemonicOf(texts[i]);
        if (!m.isNull() && m.toLower() == folded)
            matches.append(i);
    }
    if (matches.isEmpty())
        return result;
    if (matches.size() == 1) {
        result.action = MenuCharResult::EXECUTE;
        result.position = matches.first();
        return result;
    }
    result.action = MenuCharResult::SELECT;
    result.position = matches.first();
    for (int pos : matches)
        if (pos > highlighted) {
            result.position = pos;
            break;
        }
    return result;
}

CCoolMenuManager::CCoolMenuManager(QObject *parent) : QObject(parent) {}

CCoolMenuManager::~CCoolMenuManager() = default;

// Clearing the size lets the next strip set a new one. Menus already converted keep their icons
// and the event filter.
void CCoolMenuManager::Destroy()
{
    m_images.clear();
    m_imageOf.clear();
    m_imageSize = QSize();
    m_loaded.clear();
    m_accel.clear();
}

bool CCoolMenuManager::LoadToolbars(const QList<int> &ids)
{
    bool any = false;
    // LoadToolbar stands left of the || so that every strip is tried even after one has loaded.
    for (int id : ids)
        any = LoadToolbar(id) || any;
    return any;
}

bool CCoolMenuManager::LoadToolbar(int id)
{
    StripDefinition strip;
    if (LoadStripResource(id, &strip) != ResourceState::OK)
        return false;
    if (!AddImages(strip, LoadBundleIcons(id, STRIP_MASK, strip.width, strip.height)))
        return false;
    m_loaded.append(id);
    return true;
}

bool CCoolMenuManager::AddStrip(const StripDefinition &strip, const QImage &bitmap)
{
    QList<QIcon> icons;
    for (const QPixmap &pixmap : SplitImageStrip(bitmap, STRIP_MASK, strip.width, strip.height))
        icons.append(QIcon(pixmap));
    return AddImages(strip, icons);
}

bool CCoolMenuManager::AddImages(const StripDefinition &strip, const QList<QIcon> &images)
{
    const QSize size(strip.width, strip.height);
    if (images.isEmpty() || size.isEmpty())
        return false;
    // The first strip fixes the image size; a strip of another size adds none.
    if (m_imageSize.isValid() && m_imageSize != size)
        return false;
    m_imageSize = size;
    // Images are counted apart from ids, because an id of 0 uses up no image: ids 10, 0, 11 with
    // two images give 10 the first and 11 the second. Ids left over when the images run out get
    // none.
    int next = 0;
    for (int id : strip.ids) {
        if (id == 0)
            continue;
        if (next >= images.size())
            break;
        const int index = int(m_images.size());
        m_images.append(images[next++]);
        // The first image a command gets stays its image.
        if (!m_imageOf.contains(id))
            m_imageOf.insert(id, index);
    }
    return true;
}

QPixmap CCoolMenuManager::Image(int index) const
{
    return index >= 0 && index < m_images.size() ? m_images[index].pixmap(m_imageSize)
                                                 : QPixmap();
}

QIcon CCoolMenuManager::IconOf(int command) const
{
    const int index = ImageIndexOf(command);
    return index < 0 ? QIcon() : m_images[index];
}

void CCoolMenuManager::ConvertMenu(QMenu *menu)
{
    if (!menu)
        return;
    // The mark keeps the filter to one installation, while the items are walked on every call, so
    // items added since are dressed by calling again.
    if (!menu->property(CONVERTED).toBool()) {
        menu->setProperty(CONVERTED, true);
        menu->installEventFilter(this);
    }
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->isSeparator())
            continue;
        if (QMenu *sub = action->menu()) {
            // Submenus are converted right here, recursively; the item that opens one gets neither
            // image nor key text.
            ConvertMenu(sub);
            continue;
        }
        bool ok = false;
        const int id = action->data().toInt(&ok);
        if (!ok || id <= 0)
            continue;
        // An icon the action already has is kept.
        if (action->icon().isNull()) {
            const QIcon icon = IconOf(id);
            if (!icon.isNull())
                action->setIcon(icon);
        }
        QString text = action->text();
        const QString before = text;
        AppendAccelText(text, id, m_accel);
        if (text != before)
            action->setText(text);
    }
}

bool CCoolMenuManager::eventFilter(QObject *watched, QEvent *event)
{
    auto *menu = qobject_cast<QMenu *>(watched);
    if (!menu || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const QString typed = key->text();
    // Only a single letter or digit typed without Ctrl or Alt is treated as a mnemonic; other keys
    // go on to the menu.
    if (typed.size() != 1 || !typed[0].isLetterOrNumber() ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const QList<QAction *> actions = menu->actions();
    QStringList texts;
    int highlighted = -1;
    for (int i = 0; i < actions.size(); ++i) {
        QAction *a = actions[i];
        // Separators and hidden items give an empty text, which cannot match, instead of being
        // left out, so that a position in `texts` is also one in `actions`.
        texts.append(a->isSeparator() || !a->isVisible() ? QString() : a->text());
        if (a == menu->activeAction())
            highlighted = i;
    }
    const MenuCharResult hit = FindMenuChar(texts, typed[0], highlighted);
    switch (hit.action) {
    case MenuCharResult::NONE:
        return false;
    case MenuCharResult::EXECUTE: {
        QAction *a = actions[hit.position];
        if (a->menu()) {
            // A submenu item is only highlighted, and the key passes on to the menu itself.
            menu->setActiveAction(a);
            return false;
        }
        // A disabled item swallows the key: nothing runs and the menu stays open.
        if (!a->isEnabled())
            return true;
        // Return acts on the active item, so the match has to be made active before the key is
        // sent.
        menu->setActiveAction(a);
        // Triggering the item closes the menu the way a click does.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // This key comes through the filter again, but it carries no text, so the length test
        // above lets it through to the menu.
        QCoreApplication::sendEvent(menu, &enter);
        return true;
    }
    case MenuCharResult::SELECT:
        // Several items share the character, so the key only moves the highlight; typing it again
        // goes on to the next match.
        menu->setActiveAction(actions[hit.position]);
        return true;
    }
    return false;
}

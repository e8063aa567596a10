#pragma once

#include <functional>

class CFlatComboBox;
class QObject;
class QTextEdit;
class QWidget;
struct RichCharFormat;

// What the format bars (the main window's, the memo window's, the logbook's)
// share about their font boxes and the editor they format.

// Shows the face and the size of the selection: a box takes the selection's
// value when that is the same all over it and is emptied when the selection
// mixes several. A box the user is typing in keeps what is typed.
void ShowSelectionFont(CFlatComboBox *nameBox, CFlatComboBox *sizeBox,
                       const RichCharFormat &format);

// A name or size picked from `box`'s list, or typed and ended with Return,
// runs `apply` once; then the keys go back to the editor `keysTo` gives (none
// when it gives null). The Return ends there: passed on, a window's key for
// it (on to the next control) would take the keys from the editor again.
void ConnectFontBox(CFlatComboBox *box, QObject *context, const std::function<void()> &apply,
                    const std::function<QWidget *()> &keysTo);

// Runs `sync` whenever what a bar shows of `editor` may have changed: the
// caret moved, the selection changed, or the text or its formats changed
// (typing, a format applied, an undo or a redo).
void FollowEditorFormat(QTextEdit *editor, QObject *context, const std::function<void()> &sync);

/*
 * Maps a message's button bits, ignoring its icon, to cancel, no or else OK.
 */
#include "data/message_sink.h"

int DefaultMessageAnswer(unsigned style)
{
    switch (style & MSG_BUTTON_MASK) {
    case MSG_OKCANCEL:
    case MSG_YESNOCANCEL:
        return ANSWER_CANCEL;
    case MSG_YESNO:
        return ANSWER_NO;
    default:
        return ANSWER_OK;
    }
}

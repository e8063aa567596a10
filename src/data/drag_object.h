#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

class QMimeData;

// The payload of every drag of project objects: the kind and id of the dragged
// object and the further selected ids. It travels as bytes under the clipboard
// format "TALObject", little-endian:
//   type (4), id (4), count n (2; or 0xFFFF and then n in 4 when n >= 0xFFFF),
//   n ids (4 each).
// Other programs may put anything under that name, so reading checks every
// length against the bytes at hand.
class CDragObject
{
public:
    static constexpr const char *MIME_FORMAT = "TALObject";
    // The process that made the payload; payloads of other processes are refused.
    static constexpr const char *OWNER_FORMAT = "application/x-talobject-owner";

    CDragObject() = default;
    CDragObject(std::uint32_t type, std::uint32_t id) : m_type(type), m_id(id) {}

    std::uint32_t m_type = 0; // topic id or tree item kind; 15 a coded segment or text selection
    std::uint32_t m_id = 0;   // for a text selection 0
    QList<std::uint32_t> m_ids;

    QByteArray Serialize() const;
    // False, leaving the object unchanged, when the bytes are too short for
    // what they announce. Bytes after the ids are ignored.
    bool Deserialize(const QByteArray &bytes);

    // Puts the bytes under the format into a new mime data object (owned by
    // the caller, usually handed to a QDrag).
    QMimeData *ToMimeData() const;
    void WriteToMimeData(QMimeData *mime) const;
    // Whether the data offers the format at all.
    static bool IsOffered(const QMimeData *mime);
    // False when the format is missing or its bytes are refused.
    bool ReadFromMimeData(const QMimeData *mime);
};

#pragma once

#include <QByteArray>

// The stored form of long binary values: "*ZIP*", the unpacked length as
// unsigned 32-bit little-endian, then a zlib stream at level 9. A value that
// does not start with the marker is stored as it is.

constexpr int PACKED_BLOB_HEADER = 9;
constexpr int PACKED_BLOB_MIN_SIZE = 50;
// The most one stored value may expand to; a larger stated length is refused.
constexpr qint64 PACKED_BLOB_MAX_UNPACKED = qint64(1) << 30;

// Replaces the bytes by their packed form when they are at least 50 bytes long
// and the stream fits into their own length; otherwise leaves them unchanged.
// Bytes in the packed form already (a copy kept as stored) stay as they are.
void PackBlob(QByteArray &bytes);

// Replaces packed bytes by the unpacked bytes followed by one zero byte. Bytes
// without the marker, and damaged or overlong packed data, stay unchanged
// (false for damaged data, true otherwise).
bool UnpackBlob(QByteArray &bytes);

// The same for bytes given by pointer and length: when they are packed, the
// array receives the unpacked bytes and a zero byte (true); when they are not
// packed the array is not touched (true); damaged data leaves it untouched too
// (false).
bool UnpackBlobFrom(const char *data, qint64 length, QByteArray &bytes);

// While an object of this class lives, blobs read from a file on this thread
// keep their stored form, packed or not: a copy from one file to another
// passes them on as they are, without unpacking and packing them again.
// Whatever shows or changes the bytes must not read them in such a scope.
class CKeepPackedBlobs
{
public:
    CKeepPackedBlobs();
    ~CKeepPackedBlobs();
    CKeepPackedBlobs(const CKeepPackedBlobs &) = delete;
    CKeepPackedBlobs &operator=(const CKeepPackedBlobs &) = delete;
};
bool KeepingPackedBlobs();

// Takes back the zero byte unpacking added, so that a value read from one
// file is written to another as it was stored. Only a value long enough to
// have been packed loses a final zero; `unit` is the size of the value's
// items (4 for a list of 32-bit ids), and a value that is a whole number of
// items keeps its bytes.
void DropUnpackedZero(QByteArray &bytes, int unit = 1);

// Whether the bytes begin with the marker and the length.
bool IsPackedBlob(const char *data, qint64 length);

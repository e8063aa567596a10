#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

// 8-bit Windows code pages (the "ANSI" code pages and the double-byte ones of
// East Asian systems) are converted with iconv. A code page is named by its
// Windows number: 1252, 1250, 932, 936, 949, 950, 65001 (UTF-8), ...

// The iconv name of a Windows code page number; empty when unknown.
QByteArray IconvNameForCodePage(int codePage);

// True when the number names a code page this system converts (one with an
// iconv name). Input naming any other number is not decoded by guesswork.
bool IsKnownCodePage(int codePage);

// Text in the given code page to Unicode. Bytes that cannot be converted
// become U+FFFD; an unknown code page falls back to windows-1252.
QString DecodeCodePage(const QByteArray &bytes, int codePage);

// Unicode to the given code page. Characters the code page lacks become '?';
// `lossless`, when given, tells whether every character could be written.
QByteArray EncodeCodePage(const QString &text, int codePage, bool *lossless = nullptr);

// The code page of an RTF/Windows character set number (\fcharset):
// 0 ANSI -> the system ANSI code page, 128 -> 932, 134 -> 936, 161 -> 1253 ...
// 0 when the character set names no code page (symbol fonts, OEM, default).
int CodePageForCharset(int charset);

// The character set number that goes with a code page (the reverse of the above).
int CharsetForCodePage(int codePage);

// True for the double-byte code pages whose lead bytes start a two-byte character.
bool IsDbcsCodePage(int codePage);
bool IsDbcsLeadByte(int codePage, unsigned char byte);

// The "system ANSI code page" stands in for the Windows setting of the same
// name; the application sets it from its profile. Default 1252.
int SystemAnsiCodePage();
void SetSystemAnsiCodePage(int codePage);
// The name users know a code page by: "Windows-1252", "UTF-8".
QString CodePageName(int codePage);

// The characters of the 256 bytes of a single-byte code page (U+FFFD for a
// byte the code page leaves undefined), made with one converter. The tables
// of the most recently used code pages are kept per thread, at most
// MAX_CACHED_BYTE_TABLES of them. Null for an unknown or double-byte code
// page, or one whose converter cannot be opened; then nothing is kept.
using CodePageByteTable = std::array<char16_t, 256>;
constexpr size_t MAX_CACHED_BYTE_TABLES = 16;
std::shared_ptr<const CodePageByteTable> SingleByteTable(int codePage);
// How many tables the calling thread keeps now.
int CachedByteTableCount();

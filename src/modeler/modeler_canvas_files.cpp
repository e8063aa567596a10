// Where a canvas's model is kept: rows of the project, model files and the
// file of the model library.

#include "modeler/modeler_canvas_state.h"

#include "data/topic_store.h"
#include "modeler/modeler_canvas_owner.h"
#include "platform/codepage.h"
#include "platform/file_utils.h"
#include "platform/ui_strings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

namespace
{

constexpr int STR_COPY_OF = 1056;
constexpr int STR_EXPORT_MODEL = 1057;
constexpr int STR_MODEL_FILES = 1058;
constexpr int STR_IMPORT_MODEL = 1059;
constexpr int STR_FILE_NOT_READ = 101990;
constexpr int STR_MODEL_TOO_NEW = 142100;
constexpr int STR_MODEL_CUT = 143647;
constexpr int STR_NODES_MADE_FREE = 181100;

// Model files and the library are never this large; a bigger one is damaged
// or not ours and is not read into memory.
constexpr qint64 MAX_MODEL_FILE_BYTES = 256LL * 1024 * 1024;

void AppendInt(QByteArray &out, std::int32_t value)
{
    const auto bits = std::uint32_t(value);
    for (int i = 0; i < 4; ++i)
        out.append(char((bits >> (8 * i)) & 0xFF));
}

void AppendWideString(QByteArray &out, const QString &text)
{
    AppendInt(out, std::int32_t(text.size()));
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
}

// Reads the header strings of a model file: a character count, then the
// characters (two bytes each with the mark, else one in the ANSI code page).
bool TakeString(const QByteArray &bytes, qsizetype &pos, bool wide, QString &out)
{
    if (bytes.size() - pos < 4)
        return false;
    const std::int32_t count = std::int32_t(qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData() + pos)));
    const qint64 length = qint64(count) * (wide ? 2 : 1);
    if (count < 0 || length > bytes.size() - pos - 4)
        return false;
    pos += 4;
    const char *at = bytes.constData() + pos;
    if (wide) {
        out.resize(count);
        for (std::int32_t i = 0; i < count; ++i)
            out[i] = QChar(char16_t(uchar(at[2 * i]) | uchar(at[2 * i + 1]) << 8));
    } else {
        out = DecodeCodePage(QByteArray(at, qsizetype(count)), SystemAnsiCodePage());
    }
    pos += length;
    return true;
}

// Whether a model block is of a form after the one this program writes. A
// block of the first form starts with a node id, not with a form number.
bool IsNewerModelForm(const QByteArray &bytes, qsizetype blockAt)
{
    if (bytes.size() - blockAt < 4)
        return false;
    const auto first = std::int32_t(
        qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData() + blockAt)));
    return first > MODEL_BLOB_VERSION;
}

// Whether a model block holds every record its counts promise, each whole:
// a file cut short (a copy broken off, a full disk) ends inside one. The
// zeros the writer pads a block with may be missing.
bool IsWholeModelBlock(const QByteArray &bytes, qsizetype blockAt, bool wide)
{
    CDataBuffer b(bytes.mid(blockAt));
    b.m_bWide = wide;
    // A file that ends with its header holds an empty model.
    if (b.isEmpty())
        return true;
    std::int32_t first = 0;
    b.ReadInt(first);
    const std::int32_t form = first < MODEL_BLOB_FIRST_VERSION ? 0 : first;
    b.Rewind();
    std::int32_t number = 0;
    float decimal = 0;
    if (form != 0)
        b.ReadInt(number);
    for (int i = 0; i < 4; ++i)
        b.ReadInt(number);
    for (int i = 0; i < 3; ++i)
        b.ReadFloat(decimal);
    auto records = [&b](auto &&readOne, std::int32_t count) {
        for (std::int32_t i = 0; i < count && !b.m_bShortRead; ++i)
            readOne();
        return count >= 0 && !b.m_bShortRead;
    };
    std::int32_t count = 0;
    b.ReadInt(count);
    if (!records([&] { MapNode().Read(b, form); }, count))
        return false;
    b.ReadInt(count);
    if (!records([&] { MapLink().Read(b); }, count))
        return false;
    // The count of layers includes the base layer, which is not stored.
    b.ReadInt(count);
    return records([&] { MapLayer().Read(b); }, count > 0 ? count - 1 : 0);
}

} // namespace

bool CModelerCanvasState::SaveModel()
{
    if (!m_pStore)
        return false;
    WriteBlob();
    const bool saved = m_pStore->SaveModel(m_model);
    // The block lives in memory only while it is written.
    m_model.m_data = QByteArray();
    return saved;
}

bool CModelerCanvasState::LoadModel(int modelId)
{
    if (!m_pStore || modelId <= 0)
        return false;
    // Read into a record of its own: when the row cannot be read the canvas
    // keeps its model and id, so no model is ever saved under another's id.
    ModelRecord record;
    record.m_id = modelId;
    if (!m_pStore->LoadModel(record))
        return false;
    m_model = record;
    m_model.m_data.m_bWide = true;
    ReadBlob();
    return true;
}

bool CModelerCanvasState::RenameModel(int modelId, const QString &name)
{
    if (!m_pStore)
        return false;
    if (modelId == m_model.m_id) {
        m_model.m_name = name;
        return SaveModel();
    }
    ModelRecord record;
    record.m_id = modelId;
    if (modelId <= 0 || !m_pStore->LoadModel(record))
        return false;
    record.m_name = name;
    return m_pStore->SaveModel(record);
}

bool CModelerCanvasState::SaveModelAs(int &modelId, QString &name)
{
    if (!m_pStore)
        return false;
    if (modelId == m_model.m_id)
        SaveModel();
    ModelRecord copy;
    copy.m_id = modelId;
    if (modelId <= 0 || !m_pStore->LoadModel(copy))
        return false;
    copy.m_id = 0;
    copy.m_name = QStringLiteral("%1 %2").arg(UiString(STR_COPY_OF), copy.m_name);
    if (!m_pStore->SaveModel(copy))
        return false;
    modelId = copy.m_id;
    name = copy.m_name;
    return true;
}

QString CModelerCanvasState::LibraryFileIn(const QString &dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("TALGraph.tgb"));
}

QString CModelerCanvasState::ModelFilePathWithExtension(const QString &path)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".mod") : path;
}

QByteArray CModelerCanvasState::ModelFileBytes(const ModelRecord &model)
{
    QByteArray out;
    out.reserve(32 + 2 * (model.m_name.size() + model.m_author.size()) + model.m_data.size());
    out.append('\xFF');
    out.append('\xFE');
    AppendWideString(out, model.m_name);
    AppendWideString(out, model.m_author);
    char date[8];
    std::memcpy(date, &model.m_date.m_date, 8);
    out.append(date, 8);
    AppendInt(out, model.m_date.m_status);
    out.append(model.m_data);
    return out;
}

bool CModelerCanvasState::WriteFileAtomically(const QString &path, const QByteArray &bytes)
{
    // The old file stays until the new one is complete.
    QString error;
    if (WriteFileReplacing(path, bytes, &error))
        return true;
    if (m_pOwner)
        m_pOwner->ReportFileError(path, error, false);
    return false;
}

bool CModelerCanvasState::ExportModelFile()
{
    if (!m_pOwner)
        return false;
    const QString path = m_pOwner->ChooseModelFileToSave(
        UiString(STR_EXPORT_MODEL), UiString(STR_MODEL_FILES) + QStringLiteral(" (*.mod)|*.mod||"));
    if (path.isEmpty())
        return false;
    return ExportModelFileTo(ModelFilePathWithExtension(path));
}

bool CModelerCanvasState::ExportModelFileTo(const QString &path)
{
    WriteBlob();
    const bool written = WriteFileAtomically(path, ModelFileBytes(m_model));
    m_model.m_data = QByteArray();
    return written;
}

int CModelerCanvasState::ImportModelFile(QString &name)
{
    if (!m_pOwner)
        return 0;
    const QString path = m_pOwner->ChooseModelFileToOpen(
        UiString(STR_IMPORT_MODEL), UiString(STR_MODEL_FILES) + QStringLiteral("(*.mod)|*.mod||"));
    if (path.isEmpty())
        return 0;
    return ImportModelFileFrom(path, name);
}

int CModelerCanvasState::ImportModelFileFrom(const QString &path, QString &name)
{
    if (!m_pStore)
        return 0;
    // The whole file is read and checked before anything changes: a file
    // that cannot be read or is cut inside its header adds no model.
    QFile file(path);
    QByteArray bytes;
    QString reason;
    bool readable = file.open(QIODevice::ReadOnly);
    if (!readable)
        reason = file.errorString();
    else if (file.size() > MAX_MODEL_FILE_BYTES)
        readable = false;
    else
        bytes = file.readAll();
    file.close();

    QString modelName, author;
    OleDateTime date;
    qsizetype pos = 0;
    bool wide = false;
    if (readable) {
        wide = bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE;
        pos = wide ? 2 : 0;
        readable = TakeString(bytes, pos, wide, modelName) && TakeString(bytes, pos, wide, author) &&
                   bytes.size() - pos >= 12;
    }
    if (!readable) {
        if (m_pOwner)
            m_pOwner->ReportFileError(path, reason.isEmpty() ? UiString(STR_FILE_NOT_READ) : reason, true);
        return 0;
    }
    std::memcpy(&date.m_date, bytes.constData() + pos, 8);
    date.m_status =
        std::int32_t(qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(bytes.constData() + pos + 8)));
    pos += 12;
    // A model of a later form has fields this program does not know; read
    // as one of ours it would be another model. It is refused untouched.
    if (IsNewerModelForm(bytes, pos)) {
        if (m_pOwner)
            m_pOwner->ReportFileError(path, UiString(STR_MODEL_TOO_NEW), true);
        return 0;
    }
    // Nor is a file that ends inside a record taken as a smaller model.
    if (!IsWholeModelBlock(bytes, pos, wide)) {
        if (m_pOwner)
            m_pOwner->ReportFileError(path, UiString(STR_MODEL_CUT), true);
        return 0;
    }

    SaveModel();
    if (!NewModel(0))
        return 0;
    m_model.m_name = modelName;
    m_model.m_author = author;
    m_model.m_date = date;
    m_model.m_data = bytes.mid(pos);
    m_model.m_data.m_bWide = wide;
    ReadBlob();
    m_model.m_data.m_bWide = true;
    // Object numbers are the exporting project's: a node that would name
    // another object here, or none, is kept as a free node.
    const int freed = FreeNodesOfOtherObjects();
    // Stored at once with what was read, not left empty until the next save.
    SaveModel();
    name = m_model.m_name;
    if (freed > 0 && m_pOwner)
        m_pOwner->Tell(UiFormat(UiString(STR_NODES_MADE_FREE), {QString::number(freed)}));
    return m_model.m_id;
}

QByteArray CModelerCanvasState::LibraryNodeKey(const MapNode &node)
{
    MapNode bare = node;
    bare.m_nId = 0;
    bare.m_x = bare.m_y = 0;
    std::int64_t count = 0;
    bare.MeasureSize(count);
    CDataBuffer bytes;
    bytes.Allocate(count);
    bare.Write(bytes);
    return bytes;
}

namespace
{
QList<QByteArray> LibraryKeys(const QVector<MapNode> &nodes)
{
    QList<QByteArray> keys;
    keys.reserve(nodes.size());
    for (const MapNode &node : nodes)
        keys << CModelerCanvasState::LibraryNodeKey(node);
    return keys;
}
} // namespace

bool CModelerCanvasState::SaveLibraryFile()
{
    const QString path = m_pOwner ? m_pOwner->LibraryFilePath() : QString();
    if (path.isEmpty())
        return false;

    // What the file holds now against what it held when this canvas last
    // read or wrote it: the difference is another window's work.
    CModelerCanvasState disk;
    disk.m_bLibrary = true;
    if (disk.ReadLibraryFrom(path)) {
        QList<QByteArray> gone = m_libraryOnDisk;
        bool changed = false;
        for (const MapNode &node : std::as_const(disk.m_nodes)) {
            if (gone.removeOne(LibraryNodeKey(node)))
                continue;
            MapNode added = node;
            added.m_nId = NextNodeId();
            added.m_bSelected = false;
            added.m_y = 0;
            PlaceInLibrary(added);
            added.m_bLayoutDirty = true;
            if (!added.m_strPicturePath.isEmpty() && m_pOwner)
                m_pOwner->LoadNodePicture(added, true);
            m_nodes.append(added);
            changed = true;
        }
        // Removed there: removed here too, and the gap closed.
        for (const QByteArray &key : std::as_const(gone)) {
            for (qsizetype i = 0; i < m_nodes.size(); ++i) {
                if (LibraryNodeKey(m_nodes[i]) != key)
                    continue;
                const float shift = m_nodes[i].m_w + 5;
                m_nodes.removeAt(i);
                for (qsizetype k = i; k < m_nodes.size(); ++k) {
                    m_nodes[k].m_x -= shift;
                    m_nodes[k].m_bLayoutDirty = true;
                }
                changed = true;
                break;
            }
        }
        if (changed)
            Repaint();
    }

    WriteBlob();
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(m_model.m_data);
    m_model.m_data = QByteArray();
    if (!WriteFileAtomically(path, bytes))
        return false;
    m_libraryOnDisk = LibraryKeys(m_nodes);
    return true;
}

bool CModelerCanvasState::LoadLibraryFile()
{
    const QString path = m_pOwner ? m_pOwner->LibraryFilePath() : QString();
    if (!ReadLibraryFrom(path))
        return false;
    m_libraryOnDisk = LibraryKeys(m_nodes);
    return true;
}

bool CModelerCanvasState::ReadLibraryFrom(const QString &path)
{
    QFile file(path);
    // Missing on the first start: the library stays empty, nothing is said.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > MAX_MODEL_FILE_BYTES)
        return false;
    QByteArray bytes = file.readAll();
    file.close();
    const bool wide = bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE;
    m_model.m_data = wide ? bytes.mid(2) : bytes;
    m_model.m_data.m_bWide = wide;
    ReadBlob();
    m_model.m_data.m_bWide = true;
    return true;
}

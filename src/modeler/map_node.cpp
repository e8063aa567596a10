/*
 * Changes, copies and stores the nodes of a model. The methods that alter geometry or style set
 * m_bLayoutDirty and leave the rectangles as they are; Layout has to run before bounds or text
 * rectangle are used again. Write puts out the newest record form, while Read also takes two older
 * ones, told apart by the form number its caller passes. The loaded image is not stored, just its
 * path.
 */
#include "modeler/map_node.h"

#include "data/data_buffer.h"

namespace
{

// Halves go away from zero.
float RoundAway(float v)
{
    // The cast cuts towards zero, so half is added with the value's sign: 2.5 gives 3 and -2.5
    // gives -3.
    return v >= 0 ? float(std::int64_t(v + 0.5f)) : float(std::int64_t(v - 0.5f));
}

} // namespace

RectF MapNode::GetOuterRect() const
{
    const float b = m_fBorderWidth;
    return RectF{m_x - b / 2, m_y - b / 2, m_w + b, m_h + b};
}

bool MapNode::HasGeoKml() const
{
    // The case of the extension does not matter, so ".KML" counts too.
    return m_strGeoLink.size() >= 4 && m_strGeoLink.right(4).compare(QLatin1String(".kml"), Qt::CaseInsensitive) == 0;
}

// Size and outline count as style here, while position, text, symbol and object stay.
void MapNode::CopyStyle(const MapNode &source)
{
    m_crBorder = source.m_crBorder;
    m_crFill = source.m_crFill;
    m_crText = source.m_crText;
    m_crTextBoxFill = source.m_crTextBoxFill;
    m_crTextBoxBorder = source.m_crTextBoxBorder;
    m_bShadow = source.m_bShadow;
    m_bTextBox = source.m_bTextBox;
    m_bTextBoxShadow = source.m_bTextBoxShadow;
    m_strFontName = source.m_strFontName;
    m_bShowBounds = source.m_bShowBounds;
    m_w = source.m_w;
    m_h = source.m_h;
    m_fFontSize = source.m_fFontSize;
    m_fTextWidthFactor = source.m_fTextWidthFactor;
    m_fBorderWidth = source.m_fBorderWidth;
    m_nPictureSize = source.m_nPictureSize;
    m_bLayoutDirty = true;
}

// Assigns the whole record and then puts back what belongs to this node's place in the model. A
// field added to MapNode is therefore copied unless it is saved and restored here as well.
void MapNode::CopyContent(const MapNode &source)
{
    const std::int32_t id = m_nId;
    const float x = m_x, y = m_y;
    const std::int32_t group = m_nGroupId, layer = m_nLayerId;
    // The loaded image stays this node's own, although the picture path is taken from the source.
    QImage picture = m_picture;
    *this = source;
    m_nId = id;
    m_x = x;
    m_y = y;
    m_nGroupId = group;
    m_nLayerId = layer;
    m_picture = picture;
    m_bSelected = false;
    m_bBackground = false;
    m_bLayoutDirty = true;
}

// Goes through CopyContent and then restores size, outline and object, so the node takes the look
// of the source but still stands for its own object. CopyContent has already marked the layout
// dirty.
void MapNode::ApplyTemplate(const MapNode &source)
{
    const float w = m_w, h = m_h, border = m_fBorderWidth;
    const std::int32_t topic = m_nObjectTopic, object = m_nObjectId;
    CopyContent(source);
    m_w = w;
    m_h = h;
    m_fBorderWidth = border;
    m_nObjectTopic = topic;
    m_nObjectId = object;
    m_strText.clear();
}

void MapNode::Grow(int steps)
{
    if (steps < 1)
        return;
    const float s = m_w + 10.0f * steps;
    // Keeps the centre in place and needs the old size, so it comes before the assignment. Two
    // steps on a width of 30 give 50 and move the corner by 10; an outline of 3 becomes 5.
    m_x -= (s - m_w) / 2;
    m_y -= (s - m_h) / 2;
    m_w = m_h = s;
    m_fBorderWidth += float(steps);
    m_fFontSize += 3.333f * steps;
    m_bLayoutDirty = true;
}

void MapNode::Shrink(int steps)
{
    // At the smallest size nothing more happens, so outline and font do not go on shrinking.
    if (steps < 1 || m_w == 30.0f)
        return;
    float s = m_w - 10.0f * steps;
    if (s < 30) {
        // A step cut short at 30 takes its share of the outline: two steps from 45 remove 1.5, not
        // 2.
        m_fBorderWidth -= (m_w - 30) * 0.1f;
        s = 30;
    } else {
        m_fBorderWidth -= float(steps);
    }
    if (m_fBorderWidth < 1)
        m_fBorderWidth = 1;
    m_x += (m_w - s) / 2;
    m_y += (m_h - s) / 2;
    m_w = m_h = s;
    m_fFontSize -= 3.333f * steps;
    if (m_fFontSize < 10)
        m_fFontSize = 10;
    m_bLayoutDirty = true;
}

void MapNode::SnapToGrid(float g, bool position)
{
    // Written this way round so that a spacing that is not a number is turned away too.
    if (!(g > 0))
        return;
    if (position) {
        m_x = g * RoundAway(m_x / g);
        m_y = g * RoundAway(m_y / g);
    } else {
        // The width that puts the right edge on a grid line. With m_x 10, m_w 33 and spacing 20
        // the edge at 43 goes to 40, which gives 30.
        const float a = g * RoundAway((m_x + m_w) / g) - m_x;
        const float b = g * RoundAway((m_y + m_h) / g) - m_y;
        // The larger of the two sides wins to keep the node square, so the other edge may lie off
        // the grid.
        m_w = m_h = a > b ? a : b;
    }
    m_bLayoutDirty = true;
}

int MapNode::MinRecordSize(std::int32_t form)
{
    if (form < MODEL_BLOB_FIRST_VERSION)
        return 81;
    // The middle form adds 17 bytes to the 81: two floats, a byte, an int and an empty string. The
    // newest adds 4 more for the empty geo link.
    return form < MODEL_BLOB_VERSION ? 98 : 102;
}

void MapNode::MeasureSize(std::int64_t &count) const
{
    // Equals MinRecordSize of the newest form, the one Write produces.
    count += 102;
    for (const QString *s : {&m_strText, &m_strFontName, &m_strPicturePath, &m_strLinkFile, &m_strGeoLink})
        count += 2 * std::int64_t(s->size());
}

// The order is the format. The form number is not written here, so the caller has to store it
// ahead of the nodes.
void MapNode::Write(CDataBuffer &b) const
{
    b.WriteFloat(m_x);
    b.WriteFloat(m_y);
    b.WriteFloat(m_w);
    b.WriteFloat(m_h);
    b.WriteInt(m_nShape);
    b.WriteString(m_strText);
    b.WriteInt(m_nObjectTopic);
    b.WriteInt(m_nObjectId);
    b.WriteFloat(m_fFontSize);
    b.WriteInt(m_nId);
    b.WriteUInt(m_crBorder);
    b.WriteUInt(m_crFill);
    b.WriteUInt(m_crText);
    b.WriteUInt(m_crTextBoxFill);
    b.WriteUInt(m_crTextBoxBorder);
    b.WriteByte(m_bShadow);
    b.WriteByte(m_bTextBox);
    b.WriteByte(m_bTextBoxShadow);
    b.WriteString(m_strFontName);
    b.WriteInt(m_nGroupId);
    b.WriteInt(m_nLayerId);
    b.WriteString(m_strPicturePath);
    b.WriteByte(m_bShowSymbol);
    b.WriteByte(m_bShowBounds);
    b.WriteFloat(m_fTextWidthFactor);
    b.WriteFloat(m_fBorderWidth);
    b.WriteByte(m_bBackground);
    b.WriteString(m_strLinkFile);
    b.WriteInt(m_nPictureSize);
    b.WriteString(m_strGeoLink);
}

void MapNode::Read(CDataBuffer &b, std::int32_t form)
{
    b.ReadFloat(m_x);
    b.ReadFloat(m_y);
    b.ReadFloat(m_w);
    b.ReadFloat(m_h);
    b.ReadInt(m_nShape);
    b.ReadString(m_strText);
    b.ReadInt(m_nObjectTopic);
    b.ReadInt(m_nObjectId);
    b.ReadFloat(m_fFontSize);
    b.ReadInt(m_nId);
    b.ReadUInt(m_crBorder);
    b.ReadUInt(m_crFill);
    b.ReadUInt(m_crText);
    b.ReadUInt(m_crTextBoxFill);
    b.ReadUInt(m_crTextBoxBorder);
    b.ReadByte(m_bShadow);
    b.ReadByte(m_bTextBox);
    b.ReadByte(m_bTextBoxShadow);
    b.ReadString(m_strFontName);
    b.ReadInt(m_nGroupId);
    b.ReadInt(m_nLayerId);
    b.ReadString(m_strPicturePath);
    b.ReadByte(m_bShowSymbol);
    b.ReadByte(m_bShowBounds);
    // The oldest form ends here; the node keeps its defaults, such as a text width factor of 10
    // and an outline of 3.
    if (form < MODEL_BLOB_FIRST_VERSION)
        return;
    b.ReadFloat(m_fTextWidthFactor);
    b.ReadFloat(m_fBorderWidth);
    b.ReadByte(m_bBackground);
    b.ReadString(m_strLinkFile);
    b.ReadInt(m_nPictureSize);
    if (form >= MODEL_BLOB_VERSION)
        b.ReadString(m_strGeoLink);
}

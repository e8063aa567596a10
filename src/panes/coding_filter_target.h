#pragma once

#include <QString>

// What the coding filter popup changes in the window that draws coding
// stripes: two display options of the stripes, the author filter with its
// author, the filter to codings of activated codes, and a new layout once
// they are set. The coding colour filter itself is the program-wide list
// g_colorCodingsFilter, which the popup replaces before it asks for the
// layout.
class CCodingFilterTarget
{
public:
    virtual ~CCodingFilterTarget() = default;

    virtual bool GetShowCodeNames() const = 0;
    virtual void SetShowCodeNames(bool show) = 0;
    virtual bool GetStripeTipDetails() const = 0;
    virtual void SetStripeTipDetails(bool details) = 0;
    virtual bool GetUserFilter() const = 0;
    virtual void SetUserFilter(bool on) = 0;
    virtual bool GetActivatedCodesFilter() const = 0;
    virtual void SetActivatedCodesFilter(bool on) = 0;
    virtual QString GetFilterUser() const = 0;
    virtual void SetFilterUser(const QString &author) = 0;
    // Applies the filters to every coding and lays the stripes out again.
    virtual void UpdateLayout() = 0;
};

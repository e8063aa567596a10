#pragma once

#include <QList>
#include <QString>

class CTopicStore;

// The coding-retrieval query together with the user's working preferences that
// the document consults. It lives in two text forms: the profile form (the
// preferences, kept per user) and the project form (the query, kept in the
// project's setup values).
class CProjectOptions
{
public:
    CProjectOptions();
    virtual ~CProjectOptions();

    CProjectOptions(const CProjectOptions &) = default;
    CProjectOptions &operator=(const CProjectOptions &) = default;

    void SetTopicStore(CTopicStore *store) { m_pTopicStore = store; }

    // Copies the store, the query and the working values from the hit context
    // up to the default weight, and the code list; the exchange, confirmation,
    // naming, display and quick-code members stay as they are.
    void CopyFrom(const CProjectOptions &other);

    void ToString(QString &text, bool profileForm) const;
    void FromString(const QString &text, bool profileForm);

    // Readable name of a retrieval mode (negative = the current mode), with its
    // slot when `detailed` is set; empty for an unknown mode.
    void Describe(QString &text, bool detailed, int mode = -1) const;
    // Explanation of the slots of a mode (negative = the current mode).
    void GetModeHint(QString &text, int mode = -1) const;

    CTopicStore *m_pTopicStore = nullptr;
    int m_nHitContext = 0;
    int m_nContextBefore = 0;
    int m_nContextAfter = 0;
    int m_nAutoCodeId = 0;
    bool m_bIncludeSubcodes = false;
    int m_nSortOrder = 1;
    int m_nMode = 0;
    int m_nMinCodes = 2;
    int m_nAloneCode = 0;
    int m_nInsideCode = 0;
    int m_nInsideOutput = 1;
    int m_nWithoutCode = 0;
    int m_nWithoutOutput = 1;
    int m_nFollowCode = 0;
    int m_nFollowDistance = 0;
    int m_nFollowOutput = 1;
    int m_nNearCode = 0;
    int m_nNearDistance = 0;
    int m_nNearOutput = 1;
    bool m_bWeightFilter = false;
    int m_nWeightMin = 1;
    int m_nWeightMax = 100;
    int m_nDefaultWeight = 0;
    QList<quint32> m_codeIds;
    bool m_bExchangeVariables = true;
    bool m_bExchangeCodings = true;
    bool m_bExchangeMemos = true;
    bool m_bExchangeProtocol = true;
    bool m_bConfirmDelete = true;
    bool m_bTableWithSubcodes = false;
    bool m_bKeepImportedRtf = false;
    bool m_bUniqueCodeNames = false;
    bool m_bHideCodeCounts = false;
    int m_nQuickCodeCount = 20;
    bool m_bActivateSubcodes = true;
    // Weight of the codings autocoding makes (0..100). Kept while the program
    // runs, in neither text form, and not taken over by CopyFrom.
    int m_nAutoCodeWeight = 100;

private:
    QString CodeName(int codeId) const;
};


// TRVControlIterator: a visitor over the controls embedded in a rich-text view (plain control
// items and problem control items), tables walked row by row and cell by cell, cells covered
// by a merged cell skipped. TRVControlRenamer gives the control items of an object a new name.
#pragma once

#include <QString>

namespace rir {

class TCustomRichView;
class TCustomRVData;
class TCustomRVItemInfo;

class TRVControlIterator {
public:
    virtual ~TRVControlIterator() = default;

    TCustomRichView* View = nullptr;
    TCustomRVData* RVData = nullptr; // the list holding the current item
    int ItemNo = -1;
    bool Stopped = false;

    void Execute(TCustomRichView* view);
    // Ends the walk after the current visit.
    void Stop() { Stopped = true; }

    virtual void VisitControl(TCustomRVItemInfo& item);
    virtual void BeforeIterate();

private:
    void walk(TCustomRVData& data, int depth);
};

class TRVControlRenamer : public TRVControlIterator {
public:
    TRVControlRenamer(const QString& oldName, const QString& newName) : OldName(oldName), NewName(newName) {}
    QString OldName;
    QString NewName;
    // An item naming the object (alone or with a property after a point) names the new one.
    void VisitControl(TCustomRVItemInfo& item) override;
};

} // namespace rir

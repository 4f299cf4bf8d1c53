// A blob that owns member blobs and draws and hit-tests them as one (the handles of a
// selected drawn object). The members share the group's layer.
#pragma once

#include "graph/KvGraphBlob.h"

#include <vector>

namespace rir {

class TKvBlobGroup : public TKvGraphBlob {
public:
    TKvBlobGroup() = default;
    QString className() const override { return QStringLiteral("TKvBlobGroup"); }

    int MemberCount() const { return int(m_members.size()); }
    TKvGraphBlob* GetMember(int i) const;
    // Called before the members draw.
    std::function<void(TKvBlobGroup& sender, Bitmap32& bitmap)> OnDrawGroup;

    void SetVisible(bool v) override;
    void Draw(Bitmap32& bitmap, bool mono, TColor32 monoColor) override;
    TKvGraphBlob* HitTest(double x, double y) override;

protected:
    void notification(Component* c, TOperation op) override;

private:
    std::vector<TKvGraphBlob*> m_members;
};

} // namespace rir

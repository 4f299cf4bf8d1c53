// Finding what a displayed problem shows for one of its objects.
#pragma once
#include "problem/RIRObjectManager.h"
#include "problem/RIRProblem.h"

#include <QString>
#include <QWidget>

namespace rirtest {

// The first control of type T that the problem shows for the object `name` (any ASCII case),
// or null.
template <class T = QWidget> T* shownControl(const rir::TTDXProblem& p, const QString& name)
{
    for (int i = 0; i < p.ObjectManager()->ControlCount(); ++i) {
        rir::TTDXControlInfo* info = p.ObjectManager()->GetControlInfo(i);
        if (info->NamedObject && info->NamedObject->Name().compare(name, Qt::CaseInsensitive) == 0)
            if (auto* c = dynamic_cast<T*>(info->Control.data()))
                return c;
    }
    return nullptr;
}

} // namespace rirtest

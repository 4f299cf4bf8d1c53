// What a download binds through: the page that hosts the control. Relative URLs resolve
// against its address, and its requests may use a network session of its own (its own
// cookie jar) instead of the process-wide one.
#pragma once

#include <QObject>
#include <QUrl>

namespace rir::net {

class NetworkSession;

class BindHost {
public:
    virtual ~BindHost() = default;
    // The address of the hosting page; an empty URL when there is none.
    virtual QUrl baseUrl() const = 0;
    // The session its downloads use; nullptr for the process-wide session.
    virtual NetworkSession* networkSession() const { return nullptr; }
};

// A control whose page is known only when a request is made (it changes with the control's
// site): it names the page it binds through now, or none.
class BindHostSource {
public:
    virtual ~BindHostSource() = default;
    virtual BindHost* bindHost() const = 0;
};

// The page an object binds through: the object itself when it is a page, the page a control
// names, else none.
inline BindHost* BindHostOf(QObject* object)
{
    if (auto* host = dynamic_cast<BindHost*>(object))
        return host;
    if (auto* source = dynamic_cast<BindHostSource*>(object))
        return source->bindHost();
    return nullptr;
}

} // namespace rir::net

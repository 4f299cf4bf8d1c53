// What a download binds through: the page that hosts the control. Relative URLs resolve
// against its address, and its requests may use a network session of its own (its own
// cookie jar) instead of the process-wide one.
#pragma once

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

} // namespace rir::net

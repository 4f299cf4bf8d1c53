// A host of the control other than the player: a small window that loads the control library
// through its entry points (the class factory, IQuarvel, the embedded window, a property bag),
// connects a sink for the control's events and a site for the page, and calls members by name
// as a page's script does. It sets nothing in the application beyond what any Qt program has.
#pragma once

#include "host/QuarvelInterfaces.h"
#include "platform/com/PropertyBag.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <vector>

namespace otherhost {

using namespace rir::com;

// The site the host gives the control: the current one (it hears how the calls the control
// deferred ended), or one built before that existed: it is an IQuarvelSite and answers no to
// IQuarvelSite2.
enum class SiteKind { Current, TwoMethods };

// What a call answered: its code, the error information of a failure, the value of a getter
// or of a method with a result.
struct Answer {
    HRESULT code = E_UNEXPECTED;
    QString message;
    QVariant value;
};

class PageHost : public QWidget {
public:
    explicit PageHost(SiteKind siteKind = SiteKind::Current, QWidget* parent = nullptr);
    ~PageHost() override;

    // Loads the library (once for the program) and creates the control in this window, its
    // site set and its sink connected; false with the reason in `error`.
    bool create(QString* error);
    // Hands the control the page's parameters (with the host's error log, when given).
    HRESULT loadParameters(const ParamList& params, IErrorLog* log = nullptr);

    // A member by name through IDispatch, as a page's script calls it.
    Answer call(const QString& member, const std::vector<QVariant>& args = {});
    Answer get(const QString& property);
    Answer put(const QString& property, const QVariant& value);
    // The host is done with the control: Close() through IQuarvelEmbed (empty when not asked),
    // then the last Release of every reference the host holds.
    HRESULT close();
    // Closing begun with nobody at the screen, through IQuarvelEmbed.
    HRESULT beginCloseUnattended();
    void release();
    // Only the Release of the host's references to the control (its sink and site stay the
    // host's, and still hear the control), from whatever thread calls it.
    void releaseControl();
    // Disconnects the sink from the control's events.
    HRESULT unadvise();
    // Whether the library could be unloaded now (no control left).
    static bool libraryUnloadable();

    // The control's window while it exists, and the part of the host's window that holds it
    // (a host deletes it with the control's window inside).
    QPointer<QWidget> controlWindow;
    QPointer<QWidget> frame;
    // The page's handler of the control's events: the event's name.
    std::function<void(const QString& event)> onEvent;
    QStringList events;
    int count(const QString& event) const { return int(events.count(event)); }
    // What the site heard of calls the control deferred.
    struct Done {
        QString member;
        HRESULT result;
        QString message;
    };
    std::vector<Done> deferredDone;
    // Calls the two-method site got through a slot its table does not have.
    int callsBeyondTable = 0;
    // What the site answers for the page's address (GetBaseURL): none unless set.
    QString baseUrl;

private:
    class Sink;
    class Site;
    class EarlierSite;

    SiteKind m_siteKind;
    IQuarvel* m_control = nullptr;
    IQuarvelEmbed* m_embed = nullptr;
    IConnectionPoint* m_point = nullptr;
    std::uint32_t m_cookie = 0;
    Sink* m_sink = nullptr;
    Site* m_site = nullptr;
    EarlierSite* m_earlierSite = nullptr;
};

} // namespace otherhost

#include "PlayerHost.h"

#include "StartChecks.h"

#include "host/NavigationList.h"
#include "platform/AsciiCase.h"
#include "platform/LocalFiles.h"
#include "platform/ShownText.h"
#include "platform/StringListUtils.h"
#include "platform/com/CallLine.h"
#include "platform/net/EventWait.h"
#include "platform/ui/ScrollBar.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QThread>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrlQuery>
#include <QXmlStreamReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QTextDocument>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace rir::player {

using namespace com;

namespace {

QString nameOf(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// While it lives, the control's warning lines that begin with `prefix` are left out of the error
// output when `when` answers true as each comes: a failure the player says itself, in its own
// words, is not said twice. Nested ones each leave out their own.
class LeaveOutControlLine {
public:
    LeaveOutControlLine(QString prefix, std::function<bool()> when)
        : m_prefix(std::move(prefix)), m_when(std::move(when)), m_outer(s_current)
    {
        s_current = this;
        // The outermost installs the handler, and puts the one before it back.
        if (!m_outer)
            m_before = qInstallMessageHandler(&LeaveOutControlLine::handle);
    }
    ~LeaveOutControlLine()
    {
        if (!m_outer)
            qInstallMessageHandler(m_before);
        s_current = m_outer;
    }
    LeaveOutControlLine(const LeaveOutControlLine&) = delete;
    LeaveOutControlLine& operator=(const LeaveOutControlLine&) = delete;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        const LeaveOutControlLine* outermost = nullptr;
        for (const LeaveOutControlLine* l = s_current; l; l = l->m_outer) {
            if (type == QtWarningMsg && message.startsWith(l->m_prefix) && l->m_when())
                return;
            outermost = l;
        }
        if (outermost && outermost->m_before)
            outermost->m_before(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
    }

    static inline LeaveOutControlLine* s_current = nullptr;
    QString m_prefix;
    std::function<bool()> m_when;
    LeaveOutControlLine* m_outer;
    QtMessageHandler m_before = nullptr;
};

// A button's caption as it reads: a single "&" marks the key and is not shown, "&&" shows one.
QString shownCaption(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&')
            shown += text[i];
        else if (i + 1 < text.size() && text[i + 1] == u'&')
            shown += text[++i];
    }
    return shown;
}

// A console argument as a variant: quoted texts stay texts, bare words become numbers or
// booleans where they read as such (the control converts further as its members need).
VARIANT argumentVariant(const QString& text, bool quoted)
{
    if (!quoted) {
        if (text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return variantOfBool(true);
        if (text.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return variantOfBool(false);
    }
    return variantOf(text);
}

QString typeWords(VARTYPE type)
{
    switch (type) {
    case VT_I2:
    case VT_I4:
    case VT_R8: return QStringLiteral("a number");
    case VT_BOOL: return QStringLiteral("true or false");
    default: return QStringLiteral("a text");
    }
}

QString countWords(int n)
{
    return n == 1 ? QStringLiteral("1 argument") : QStringLiteral("%1 arguments").arg(n);
}

// The answer to a console line that gives a whole-number argument of `member` a number with a
// fraction ("2.7", "1e-1"); empty when it gives none.
QString fractionRefused(const QuarvelMember* member, const CallLine& call)
{
    if (!member)
        return QString();
    const bool put = call.kind == CallLine::Kind::Put;
    for (qsizetype i = 0; i < call.args.size() && i < 2; ++i) {
        const VARTYPE type = put ? member->type : member->args[i];
        if (type != VT_I2 && type != VT_I4)
            continue;
        bool number = false;
        const double value = call.args[i].trimmed().toDouble(&number);
        if (number && std::isfinite(value) && value != std::trunc(value))
            return QStringLiteral("error: argument %1 of %2: a whole number is wanted, not %3 (%4)")
                .arg(i + 1)
                .arg(nameOf(member->name), call.args[i].trimmed(), hresultText(DISP_E_TYPEMISMATCH));
    }
    return QString();
}

// A failed call in words, with the code after it.
QString failureWords(HRESULT h, const QuarvelMember* member, const QString& name, bool put, int given, int argument,
                     const QString& description)
{
    QString words;
    if (h == DISP_E_EXCEPTION) {
        // A reason of several lines (an expression's error has its reason on a line of its
        // own) is said on one, as every line of the log.
        static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
        // A reason that names the member already (a call cut short by the closing) is not
        // named twice.
        const QString said = description.isEmpty() ? QStringLiteral("the control refused")
                                                   : QString(description).replace(breaks, QStringLiteral(" "));
        words = said.startsWith(name + QStringLiteral(": ")) ? said : name + QStringLiteral(": ") + said;
    } else if (h == DISP_E_TYPEMISMATCH || h == DISP_E_OVERFLOW) {
        const VARTYPE type = !member ? VARTYPE(VT_EMPTY) : put ? member->type : member->args[std::clamp(argument - 1, 0, 1)];
        words = QStringLiteral("argument %1 of %2: %3").arg(argument).arg(name)
                    .arg(h == DISP_E_OVERFLOW ? QStringLiteral("the number is out of range")
                                              : typeWords(type) + QStringLiteral(" is wanted"));
    } else if (h == DISP_E_BADPARAMCOUNT && member) {
        const int wanted = member->kind == MemberKind::Method ? member->argCount() : 0;
        words = QStringLiteral("%1 takes %2, not %3").arg(name, countWords(wanted)).arg(given);
    } else if (h == DISP_E_MEMBERNOTFOUND && member && put) {
        words = member->kind == MemberKind::Method ? QStringLiteral("%1 is a method: call it as %1(...)").arg(name)
                                                   : QStringLiteral("%1 can be read but not set").arg(name);
    } else if (h == DISP_E_MEMBERNOTFOUND && member) {
        words = QStringLiteral("%1 is a property: read it as %1, set it as %1 = value").arg(name);
    } else {
        words = QStringLiteral("%1 failed").arg(name);
    }
    return QStringLiteral("error: %1 (%2)").arg(words, hresultText(h));
}

// A text of an answer on one line, as a console value gives it back: a backslash as \\, a
// line break as \n (a carriage return as \r), and in a quoted value a double quote doubled.
QString consoleValueText(const QString& text, bool quoted)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'"' && quoted)
            out += QStringLiteral("\"\"");
        else
            out += c;
    }
    return out;
}

// The console's escapes in a text that is printed: \n a line break, \r a carriage return,
// \\ one backslash; any other backslash stays as it stands.
QString consoleEscapesRead(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (text[i] == u'\\' && (next == u'n' || next == u'r' || next == u'\\')) {
            out += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : QChar(u'\\');
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// How many single-character edits turn one name into the other, both in lower case, when
// fewer than `bound`; else `bound` (the comparison stops once no path can come under it).
// `row` is the working row, kept between calls.
int editDistance(const QString& x, const QString& y, int bound, std::vector<int>& row)
{
    row.resize(size_t(y.size()) + 1);
    for (qsizetype j = 0; j <= y.size(); ++j)
        row[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        int least = row[0];
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
            least = std::min(least, row[size_t(j)]);
        }
        if (least >= bound)
            return bound;
    }
    return std::min(row[size_t(y.size())], bound);
}

} // namespace

QStringList PlayerHost::parameterMistakes(const ParamList& params)
{
    // The names of the properties a page sets, in lower case, made once.
    struct Known {
        QString name, lower;
    };
    static const std::vector<Known> properties = [] {
        std::vector<Known> known;
        for (const QuarvelMember& m : kQuarvelMembers)
            if (m.kind == MemberKind::Property)
                known.push_back({nameOf(m.name), ascii::toLower(nameOf(m.name))});
        return known;
    }();
    std::vector<int> row;
    QStringList lines;
    for (const auto& [name, value] : params) {
        const QString given = name + u'=' + value;
        const QuarvelMember* member =
            findQuarvelMember(std::u16string_view(reinterpret_cast<const char16_t*>(name.utf16()), size_t(name.size())));
        if (!member) {
            // The parameter meant: the closest name the control reads, when it is close. Names
            // whose lengths differ by the distance found so far are no closer (a long name
            // costs nothing to compare).
            QString meant;
            int best = std::max(2, int(name.size()) / 4) + 1;
            QString lower;
            for (const Known& k : properties) {
                if (std::abs(qint64(name.size()) - qint64(k.name.size())) >= best)
                    continue;
                if (lower.isEmpty())
                    lower = ascii::toLower(name);
                if (const int d = editDistance(lower, k.lower, best, row); d < best) {
                    best = d;
                    meant = k.name;
                }
            }
            lines << QStringLiteral("error: the control has no parameter %1%2: %3 is ignored")
                         .arg(name, meant.isEmpty() ? QString() : QStringLiteral(" (%1 is meant?)").arg(meant), given);
            continue;
        }
        if (member->kind != MemberKind::Property) {
            lines << QStringLiteral("error: %1 is %2, not a parameter a page sets: %3 is ignored")
                         .arg(nameOf(member->name),
                              member->kind == MemberKind::Method ? QStringLiteral("a method")
                                                                 : QStringLiteral("a property that can only be read"),
                              given);
            continue;
        }
        // The value as the property bag gives it to the control.
        VARIANT text = variantOf(value);
        VARIANT converted;
        VariantInit(&converted);
        const HRESULT h = VariantChangeType(&converted, &text, 0, member->type);
        VariantClear(&converted);
        VariantClear(&text);
        if (failed(h))
            lines << QStringLiteral("error: %1 wants %2: %3 is ignored").arg(nameOf(member->name), typeWords(member->type), given);
    }
    return lines;
}

QSize PlayerHost::openingSize(const QRect& available)
{
    // The size the panel is designed for; a window manager's frame takes room around it.
    const QSize designed(1052, 800);
    const QMargins frame(4, 32, 4, 4);
    const QSize room = available.size().shrunkBy(frame);
    return room.isValid() ? designed.boundedTo(room) : designed;
}

namespace {

// One member's line of the help: its call with its arguments and what it answers, or the
// property with its type.
QString memberHelpLine(const QuarvelMember& m)
{
    const QString name = nameOf(m.name);
    const auto typeName = [](VARTYPE t) {
        return t == VT_BOOL ? QStringLiteral("true/false") : t == VT_BSTR ? QStringLiteral("text")
                                                                          : QStringLiteral("number");
    };
    if (m.kind != MemberKind::Method)
        return QStringLiteral("  %1 = %2%3").arg(name, typeName(m.type),
                                                 m.kind == MemberKind::ReadOnly ? QStringLiteral(" (read only)") : QString());
    QStringList args;
    for (int i = 0; i < m.argCount(); ++i)
        args << nameOf(m.argNames[i]);
    QString line = QStringLiteral("  %1(%2)").arg(name, args.join(QStringLiteral(", ")));
    if (m.type != VT_EMPTY)
        line += QStringLiteral(" -> ") + typeName(m.type);
    if (m.name == "PrintFull")
        line += QStringLiteral("  options, parted by commas or blanks: ") + printFullOptionWords().join(QStringLiteral(", "));
    else if (m.name == "PrintProblem")
        line += QStringLiteral("  options: preview, ItemText=LABEL (\"ItemText=A LABEL\" with blanks)");
    return line;
}

const QString ClickHelp = QStringLiteral("click NAME clicks the shown button of that name or caption, which may hold "
                                         "spaces, matched as written (click Print Question, click \"Print Question\"; "
                                         "click NAME ctrl with Ctrl held).");

} // namespace

QString PlayerHost::helpText()
{
    QStringList lines{QStringLiteral("Console lines: Name(args) calls a method, Name reads a property, "
                                     "Name = value sets one; texts go in double quotes; quit ends the player; "
                                     "help NAME says one member."),
                      QStringLiteral("In the texts of PrintHeader and PrintText, \\n starts a new line "
                                     "(PrintHeader = \"Name:\\nDate:\")."),
                      ClickHelp, QStringLiteral("Members of the control:")};
    for (const QuarvelMember& m : kQuarvelMembers)
        if (!m.hidden)
            lines << memberHelpLine(m);
    return lines.join(u'\n');
}

QString PlayerHost::helpFor(const QString& name)
{
    if (name.compare(QLatin1String("click"), Qt::CaseInsensitive) == 0)
        return ClickHelp;
    for (const QuarvelMember& m : kQuarvelMembers)
        if (!m.hidden && nameOf(m.name).compare(name, Qt::CaseInsensitive) == 0)
            return memberHelpLine(m).trimmed();
    return QStringLiteral("error: help %1: the control has no member %1; help lists the members").arg(name);
}

// ---- the event sink: one printed line per event ----

class EventSink final : public ComObject<IDispatch> {
public:
    explicit EventSink(PlayerHost* host) : m_host(host) {}
    void detach() { m_host = nullptr; }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }

    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO* excep,
                   std::uint32_t*) override
    {
        const QuarvelEvent* e = findQuarvelEvent(id);
        if (!e)
            return DISP_E_MEMBERNOTFOUND;
        const QString name = nameOf(e->name);
        QStringList args;
        const std::uint32_t n = params ? params->cArgs : 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const VARIANT& v = params->rgvarg[n - 1 - i];
            QString text = variantText(v);
            if ((v.vt & ~VT_BYREF) == VT_BSTR || ((v.vt & VT_BYREF) && (v.vt & ~VT_BYREF) == VT_VARIANT
                                                  && v.pvarVal && v.pvarVal->vt == VT_BSTR))
                text = u'"' + text + u'"';
            args.append(text);
        }
        if (m_host) {
            m_host->print(QStringLiteral("event %1(%2)").arg(name, args.join(QStringLiteral(", "))));
            m_host->noteEvent(name);
            if (id == quarvel_event::OnLearningAide && n == 1)
                m_host->learningAide(variantText(params->rgvarg[0]));
            if (id == quarvel_event::OnSubmitHomework)
                m_host->submitHomework();
        }
        // A host event: answered by the player (its table, or the assignment it serves).
        if (id == quarvel_event::OnProcessEvent && n == 4 && m_host) {
            VARIANT& result = params->rgvarg[1];
            VARIANT& isFile = params->rgvarg[0];
            QString text;
            bool file = false;
            QString refused;
            if (m_host->answerHostEvent(variantText(params->rgvarg[3]), variantText(params->rgvarg[2]), text, file,
                                        &refused)
                && (result.vt & VT_BYREF) && result.pvarVal && (isFile.vt & VT_BYREF) && isFile.pvarVal) {
                VariantClear(result.pvarVal);
                *result.pvarVal = variantOf(text);
                VariantClear(isFile.pvarVal);
                *isFile.pvarVal = variantOfBool(file);
            }
            // A refused item: the control hears why, and names it where it names the item.
            if (!refused.isEmpty() && excep) {
                *excep = EXCEPINFO{};
                excep->bstrDescription = toBstr(refused);
                return DISP_E_EXCEPTION;
            }
        }
        return S_OK;
    }

private:
    bool answers(REFIID iid) const override { return iid == IID_IDispatch || iid == DIID_IQuarvelEvents; }

    PlayerHost* m_host;
};

// ---- the page ----

class Site final : public ComObject<IQuarvelSite2> {
public:
    explicit Site(const QString& baseUrl) : m_baseUrl(baseUrl) {}
    HRESULT GetBaseURL(BSTR* url) override
    {
        if (!url)
            return E_POINTER;
        *url = toBstr(m_baseUrl);
        return S_OK;
    }
    HRESULT RequestInPlaceActivate() override { return S_OK; }
    HRESULT DeferredCallDone(BSTR member, HRESULT result, BSTR message) override
    {
        if (OnDeferredCallDone)
            OnDeferredCallDone(fromBstr(member), result, fromBstr(message));
        return S_OK;
    }
    std::function<void(const QString&, HRESULT, const QString&)> OnDeferredCallDone;

private:
    bool answers(REFIID iid) const override { return iid == IID_IQuarvelSite || iid == IID_IQuarvelSite2; }

    QString m_baseUrl;
};

// ---- the host window ----

PlayerHost::PlayerHost(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Player"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_area = new QScrollArea(this);
    // Its scroll bars, shown when the window is smaller than the control, as the problem's
    // frames draw theirs.
    rir::ui::useScrollBars(m_area);
    // The control fills the area, down to the size its panel is designed for; below that the
    // area scrolls. The area itself goes small, so that the whole window fits a small screen at
    // any scale (1024 x 768 at a scale of 2 leaves 512 x 384): what does not show of the
    // control is scrolled to.
    m_area->setWidgetResizable(true);
    m_area->setMinimumSize(MinimumArea);
    // The keyboard goes to the control's own widgets only: a click on no control of the
    // problem leaves it where the student types, and Tab (or Ctrl+Tab out of the last answer)
    // goes round the control's widgets without stopping at the host's.
    m_area->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_area, 1);
    m_log = new QPlainTextEdit(this);
    // Its scroll bars too: the thumb darker than its groove.
    rir::ui::useScrollBars(m_log);
    m_log->setReadOnly(true);
    // The log takes no typing: it has the keyboard (to copy what it shows) only when clicked.
    m_log->setFocusPolicy(Qt::ClickFocus);
    m_log->setMaximumBlockCount(MaxLogBlocks);
    layout->addWidget(m_log);
    m_console = new QLineEdit(this);
    m_console->setObjectName(QStringLiteral("console"));
    m_console->setPlaceholderText(
        QStringLiteral("Name(args)  -  calls a member of the control and prints the result; help lists the members"));
    layout->addWidget(m_console);
    // The console line takes the keyboard only when the student clicks it: never by Tab, by
    // the window becoming active, or by the control's widgets being disabled during a wait.
    m_console->setFocusPolicy(Qt::ClickFocus);
    // The console line is the host's own: it takes the keyboard also while the control waits
    // for a server, so that a person can quit or call the control then.
    m_console->setProperty(net::TakesInputDuringWaits, true);
    m_reader.refused = [this](const QString& why) {
        ++m_failures.consoleLines;
        print(QStringLiteral("error: ") + why);
    };
    m_reader.released = [this] { askQuitIfInputEnded(); };
    m_reader.notRun = [this](const QString& line) {
        ++m_failures.consoleLines;
        print(QStringLiteral("error: %1: not run: the player is closing").arg(line));
    };
    connect(m_console, &QLineEdit::returnPressed, this, [this] {
        const QString line = m_console->text();
        m_console->clear();
        m_reader.line(line);
        // The console keeps the keyboard: a line that shows another item or problem would
        // leave it in the problem's first answer box, and the next line typed would go there.
        if (m_console && isActiveWindow())
            m_console->setFocus(Qt::OtherFocusReason);
    });
    // On a screen, at most its free area (a virtual platform's screen is no bound: a picture
    // of the window keeps the designed size).
    const QString platform = QGuiApplication::platformName();
    const QScreen* screen = QGuiApplication::primaryScreen();
    resize(screen && platform != u"offscreen" && platform != u"minimal" ? openingSize(screen->availableGeometry())
                                                                        : openingSize(QRect()));
    // The log's height for that size, before the layout first asks what the window needs.
    fitLog();
}

void PlayerHost::fitLog()
{
    // Its designed height, or a fifth of a short window's, and never below three lines: the
    // rest is the control's.
    if (!m_log)
        return;
    const QMargins frame = m_log->contentsMargins();
    const int least = 3 * m_log->fontMetrics().lineSpacing() + int(2 * m_log->document()->documentMargin())
                      + frame.top() + frame.bottom();
    m_log->setFixedHeight(std::max(least, std::min(LogHeight, height() / 5)));
}

void PlayerHost::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitLog();
}

bool PlayerHost::eventFilter(QObject* watched, QEvent* event)
{
    // What failed and stayed failed comes as the control closes, once its window has left the area.
    if (event->type() == QEvent::DynamicPropertyChange && watched == m_controlWindow
        && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "closingFailure")
        m_closingFailure = watched->property("closingFailure").toString();
    if (event->type() == QEvent::DynamicPropertyChange && m_area && watched == m_area->widget()) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        if (name == "fetching") {
            if (const QString address = watched->property("fetching").toString(); !address.isEmpty())
                print(QStringLiteral("loading %1 ...").arg(address));
        } else if (name == "savedWorkNotRead") {
            // An item's saved work could not be read: said once each. A fetch that closing
            // cut is no failure (nothing was lost: the server keeps the saved work).
            const QStringList lines = watched->property("savedWorkNotRead").toStringList();
            const bool closing = m_closing || m_closingBegun;
            for (; m_savedWorkLinesSaid < lines.size(); ++m_savedWorkLinesSaid)
                print((closing ? QString() : QStringLiteral("error: ")) + lines[m_savedWorkLinesSaid]);
        } else if (name == "printItemsNotLoaded") {
            // An item of a print that could not be loaded is content that did not load: said
            // once each, and the run fails (a print cut by closing logs none).
            const QStringList lines = watched->property("printItemsNotLoaded").toStringList();
            for (; m_printLinesSaid < lines.size(); ++m_printLinesSaid)
                print(QStringLiteral("error: ") + lines[m_printLinesSaid]);
            m_failures.content = true;
        } else if (name == "handInFailed") {
            // A hand-in no line asked for (the clock's) that failed: a line of its own.
            const QStringList lines = watched->property("handInFailed").toStringList();
            for (; m_handInLinesSaid < lines.size(); ++m_handInLinesSaid)
                print(QStringLiteral("error: ") + lines[m_handInLinesSaid]);
        } else if (name == "posting") {
            // A post begun under the last line once the input has ended.
            if (!watched->property("posting").toString().isEmpty())
                askQuitIfInputEnded();
        } else if (name == "savedWorkUnread") {
            // The run fails for the items whose saved work is still not read (a Try Again that
            // read it takes its item off); once closing has begun, one more fails nothing.
            const int unread = int(watched->property("savedWorkUnread").toStringList().size());
            if (!(m_closing || m_closingBegun) || unread < m_failures.savedWorkNotRead)
                m_failures.savedWorkNotRead = unread;
        }
    }
    return QWidget::eventFilter(watched, event);
}

PlayerHost::~PlayerHost()
{
    shutDown();
}

void ConsoleReader::line(const QString& text)
{
    const QString trimmed = text.trimmed();
    const bool blank = trimmed.isEmpty() || trimmed.startsWith(u'#');
    if (m_quit && !PlayerHost::isQuitLine(text)) {
        // After a quit nothing more runs: each line is answered so.
        if (!blank && notRun)
            notRun(trimmed);
        return;
    }
    // A quit waits behind the lines that came before it; with none waiting it runs at once
    // (a first download it comes during is cut).
    if (m_holding && (!PlayerHost::isQuitLine(text) || !m_held.isEmpty()))
        m_held << text;
    else
        m_run(text);
}

void ConsoleReader::quit()
{
    if (m_quit)
        return;
    m_quit = true;
    // The lines that waited for the content never run: each is answered so.
    const QStringList held = std::exchange(m_held, QStringList());
    for (const QString& h : held)
        if (notRun && !h.trimmed().isEmpty() && !h.trimmed().startsWith(u'#'))
            notRun(h.trimmed());
}

void ConsoleReader::release()
{
    m_holding = false;
    while (!m_held.isEmpty())
        m_run(m_held.takeFirst());
    if (released)
        released();
}

void ConsoleReader::take(const char* data, qsizetype n)
{
    const char* end = data + n;
    // The piece's whole lines wait behind the one that runs, in their order.
    m_behind += std::count(data, end, '\n');
    while (data < end) {
        const char* nl = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
        if (nl)
            --m_behind;
        const char* stop = nl ? nl : end;
        if (!m_skipping) {
            if (m_pending.size() + (stop - data) > MaxLine) {
                if (refused)
                    refused(QStringLiteral("a console line is longer than %1 bytes; it was not run").arg(MaxLine));
                m_pending.clear();
                m_skipping = true;
            } else {
                m_pending.append(data, stop - data);
            }
        }
        if (!nl)
            return;
        if (!m_skipping)
            line(QString::fromUtf8(std::exchange(m_pending, QByteArray())));
        m_skipping = false;
        data = nl + 1;
    }
}

void ConsoleReader::finish()
{
    if (!m_skipping && !m_pending.isEmpty())
        line(QString::fromUtf8(std::exchange(m_pending, QByteArray())));
    m_skipping = false;
}

void PlayerHost::readStandardInput(bool quitAtEnd)
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, quitAtEnd] {
        char buffer[64 * 1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            notifier->setEnabled(false);
            m_reader.finish();
            if (quitAtEnd)
                quitAtEndOfInput();
            return;
        }
        m_reader.take(buffer, n);
    });
}

void PlayerHost::quitAtEndOfInput()
{
    m_inputEnded = true;
    quitIfInputEnded();
}

void PlayerHost::askQuitIfInputEnded()
{
    if (m_inputEnded)
        QTimer::singleShot(0, this, [this] { quitIfInputEnded(); });
}

void PlayerHost::quitIfInputEnded()
{
    if (!m_inputEnded || m_reader.quitting())
        return;
    // As a last line "quit": after the lines that wait for the content and the line still
    // running, each to its end however long its work (a print) takes. A wait of the control's
    // own that no line runs (a post at the end of a test) is cut as a quit typed then cuts it:
    // the post gets the closing's time.
    if (m_reader.linesWaiting())
        return;
    if (m_linesRunning > 0) {
        // The last line waits for a result post: closing begins under it as a quit typed then
        // would begin it, so that a post to a server that never answers (its tries, its retry
        // questions) ends within the closing's time; the post itself goes on in that time.
        const QWidget* form = m_area ? m_area->widget() : nullptr;
        if (form && !form->property("posting").toString().isEmpty())
            beginClosing(true);
        return;
    }
    print(QStringLiteral("The input has ended: quit"));
    runLine(QStringLiteral("quit"));
}

void PlayerHost::startMistake(const QString& line)
{
    m_failures.startUp = true;
    print(line);
}

void PlayerHost::startMistakes(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    m_failures.startUp = true;
    print(lines);
}

void PlayerHost::closeEvent(QCloseEvent* e)
{
    if (!m_control) {
        QWidget::closeEvent(e);
        if (OnClosed)
            OnClosed();
        return;
    }
    // The control closes first, from the event loop itself: not inside this event (the boxes
    // it may show at closing then take no input) nor under a wait of its own. From now on its
    // post under way and its posts at closing share the time of closing.
    e->ignore();
    if (!m_closing) {
        beginClosing();
        m_closing = true;
        QTimer::singleShot(0, this, [this] { closeControlThenWindow(); });
    }
}

void PlayerHost::beginClosing(bool unattended)
{
    if (!m_control || (unattended ? m_closingUnattended : m_closing || m_closingBegun))
        return;
    m_closingBegun = true;
    ComPtr<IQuarvelEmbed> embed;
    m_control->QueryInterface(IID_IQuarvelEmbed, embed.putVoid());
    if (!embed)
        return;
    if (unattended) {
        m_closingUnattended = true;
        embed->BeginCloseUnattended();
    } else {
        embed->BeginClose();
    }
}

void PlayerHost::closeControlThenWindow()
{
    // The control cannot go from under its own work: while a loop runs above this one (a server
    // request, a dialog, a menu), or while its Close is refused because its code is still on the
    // stack (an assignment print handling its pending events), the window closes later. Closing
    // has begun: the control's boxes answer at once, its downloads are cut and its posts share
    // the time of closing, so that work ends soon (a second signal ends the player at once).
    if (QThread::currentThread()->loopLevel() > 1 || !closeControl(false)) {
        QTimer::singleShot(50, this, [this] { closeControlThenWindow(); });
        return;
    }
    shutDown();
    close();
}

bool PlayerHost::closeControl(bool last)
{
    if (!m_control || m_controlClosed)
        return true;
    ComPtr<IQuarvelEmbed> embed;
    m_control->QueryInterface(IID_IQuarvelEmbed, embed.putVoid());
    if (!embed)
        return true;
    const HRESULT h = embed->Close();
    if (h == E_FAIL && !last)
        return false; // refused: its work is still under way; closing has begun
    m_controlClosed = true;
    if (h == S_FALSE) {
        m_failures.posts = true;
        // What failed before the closing and stayed failed, else what its posts could not send.
        print(QStringLiteral("error: ")
              + (m_closingFailure.isEmpty() ? QStringLiteral("results posted at closing could not be sent")
                                            : m_closingFailure));
    }
    return true;
}

QString PlayerHost::logLine(const QString& line)
{
    // One very long line costs the log's layout far more than its length: what the log shows
    // of a line is cut, with the full length stated.
    if (line.size() <= MaxLogLine)
        return line;
    return line.left(MaxLogLine) + QStringLiteral(" ... (%1 characters in all)").arg(line.size());
}

void PlayerHost::print(const QString& whole)
{
    const QString line = logLine(whole);
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    if (m_log)
        m_log->appendPlainText(line);
    if (OnLine)
        OnLine(line);
}

void PlayerHost::print(const QStringList& lines)
{
    // Written in parts of many lines, each part in one write.
    constexpr qsizetype PartBytes = 1 << 20;
    const qsizetype kept = std::max<qsizetype>(0, lines.size() - MaxLogBlocks);
    QByteArray part;
    QStringList shown;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = logLine(lines[i]);
        part += line.toUtf8();
        part += '\n';
        if (part.size() >= PartBytes || i + 1 == lines.size()) {
            std::fwrite(part.constData(), 1, size_t(part.size()), stdout);
            part.clear();
        }
        if (OnLine)
            OnLine(line);
        if (i >= kept)
            shown << line;
    }
    std::fflush(stdout);
    if (m_log && !shown.isEmpty())
        m_log->appendPlainText(shown.join(u'\n'));
}

void PlayerHost::noteEvent(const QString& name)
{
    if (name != u"OnProblemLoaded")
        return;
    printLoadLog();
    // The control shows its error page when the content did not load; the reason stands on
    // the page for the host (the student's page does not show it).
    const QWidget* page = m_area && m_area->widget() ? m_area->widget()->findChild<QWidget*>(QStringLiteral("errorPage"))
                                                     : nullptr;
    if (page) {
        m_problemLoaded = false;
        m_loadError = m_refusal.isEmpty() ? page->property("loadError").toString() : m_refusal;
        if (m_loadError.isEmpty())
            m_loadError = QStringLiteral("no reason given");
        // A download cut because the player closes is no failure of the content; a console
        // line whose load or move the closing cut answers it in its own one line.
        const bool closing = m_closing || m_closingBegun;
        // A list given where a problem is wanted: the player serves a list file itself.
        const QString list = m_loadError.contains(QLatin1String("is a navigation list"))
                                 ? QStringLiteral(" (the player opens a list file given as LocalAssignment=FILE)")
                                 : QString();
        if (!closing || m_linesRunning == 0)
            print(QStringLiteral("error: the content did not load: ") + m_loadError + list);
        if (!closing)
            m_failures.content = true;
        return;
    }
    m_problemLoaded = true;
    m_loadError.clear();
    m_refusal.clear();
}

void PlayerHost::printLoadLog()
{
    // The panel holds the shown problem's load log and the load it belongs to; the lines not
    // printed yet for that load are printed (a problem shown again prints nothing more).
    const QWidget* panel =
        m_area && m_area->widget() ? m_area->widget()->findChild<QWidget*>(QStringLiteral("TDXProblemPanel")) : nullptr;
    if (!panel)
        return;
    const qulonglong load = panel->property("loadLogId").toULongLong();
    if (load == 0)
        return;
    const QStringList lines = panel->property("loadLog").toStringList();
    qsizetype& printed = m_loadLogPrinted[load];
    for (; printed < lines.size(); ++printed)
        print(QStringLiteral("load log: ") + lines[printed]);
}

bool PlayerHost::serveAssignment(const QString& listFile, ParamList& params)
{
    QByteArray list;
    if (const QString reason = files::readRegularFile(listFile, TNavigationListReader::MaxBytes, list);
        !reason.isEmpty()) {
        m_error = QStringLiteral("Cannot read the assignment: %1").arg(reason);
        return false;
    }
    QXmlStreamReader xml(list);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name().compare(QLatin1String("ex"), Qt::CaseInsensitive) != 0)
            continue;
        const auto attrs = xml.attributes();
        bool ok = false;
        const int id = attrs.value(QLatin1String("id")).toInt(&ok);
        if (ok)
            m_assignmentFiles.insert(id, attrs.value(QLatin1String("idalias")).toString());
        m_assignmentOrder.append(attrs.value(QLatin1String("idalias")).toString());
    }
    if (xml.hasError()) {
        m_error = QStringLiteral("The assignment %1 is not a navigation list: %2").arg(listFile, xml.errorString());
        return false;
    }
    m_assignmentList = QFileInfo(listFile).absoluteFilePath();
    params.append({QStringLiteral("EventMode"), QStringLiteral("true")});
    params.append({QStringLiteral("GetNavigationListURL"), QStringLiteral("evt://navigation")});
    params.append({QStringLiteral("GetExerciseURL"), QStringLiteral("evt://exercise")});
    // The control lists only the items of its objective (0 unless a page names one): a list
    // served from a folder shows all of its items.
    const bool objectiveGiven = std::any_of(params.begin(), params.end(), [](const auto& p) {
        return p.first.compare(QLatin1String("ObjectiveId"), Qt::CaseInsensitive) == 0;
    });
    if (!objectiveGiven)
        params.append({QStringLiteral("ObjectiveId"), QStringLiteral("-1")});
    return true;
}

bool PlayerHost::answerHostEvent(const QString& event, const QString& params, QString& result, bool& isFile,
                                 QString* refused)
{
    if (const auto it = EventAnswers.constFind(event); it != EventAnswers.constEnd()) {
        result = it.value();
        isFile = false;
        return true;
    }
    if (m_assignmentList.isEmpty())
        return false;
    if (event == u"navigation") {
        result = m_assignmentList;
        isFile = true;
        return true;
    }
    if (event == u"exercise") {
        // A list asks for its items by id, a test or a homework by position ("item", from 1).
        const QUrlQuery query(params);
        bool ok = false, listed = false;
        QString alias, item;
        if (query.hasQueryItem(QStringLiteral("item"))) {
            const int position = query.queryItemValue(QStringLiteral("item")).toInt(&ok);
            listed = ok && position >= 1 && position <= m_assignmentOrder.size();
            alias = listed ? m_assignmentOrder.value(position - 1) : QString();
            item = QString::number(position);
        } else {
            const int id = query.queryItemValue(QStringLiteral("exerciseId")).toInt(&ok);
            listed = ok && m_assignmentFiles.contains(id);
            alias = listed ? m_assignmentFiles.value(id) : QString();
            item = QStringLiteral("of id %1").arg(id);
        }
        // Bare file names of the list's folder only: nothing outside it is served (a listed
        // item without a name neither).
        QString why;
        const QString file =
            !listed ? QString() : files::bareFileUrlInFolder(QFileInfo(m_assignmentList).absoluteDir(), alias, &why);
        if (file.isEmpty()) {
            if (!why.isEmpty()) {
                // The control only hears that the page gave nothing: the call that asked for the
                // item fails with this reason instead, naming the item.
                m_refusal = alias.isEmpty()
                    ? QStringLiteral("the assignment's item %1 is not served: its idalias is empty").arg(item)
                    : QStringLiteral("the assignment's item \"%1\" is not served: %2").arg(alias, why);
                print(QStringLiteral("error: ") + m_refusal);
                if (refused)
                    *refused = m_refusal;
            }
            return false;
        }
        result = file;
        isFile = true;
        return true;
    }
    return false;
}

bool PlayerHost::loadControl(const QString& libraryPath, const QString& baseUrl)
{
    m_library = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        m_error = QStringLiteral("Cannot load the control library %1: %2").arg(libraryPath, QString::fromLocal8Bit(dlerror()));
        return false;
    }
    auto getClass = reinterpret_cast<DllGetClassObjectFn>(dlsym(m_library, "DllGetClassObject"));
    m_canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(m_library, "DllCanUnloadNow"));
    if (!getClass || !m_canUnload || !dlsym(m_library, "DllRegisterServer") || !dlsym(m_library, "DllUnregisterServer")) {
        m_error = QStringLiteral("%1 lacks the entry points of a control library.").arg(libraryPath);
        return false;
    }
    ComPtr<IClassFactory> factory;
    HRESULT h = getClass(&CLSID_QuarvelX, &IID_IClassFactory, factory.putVoid());
    if (failed(h)) {
        m_error = QStringLiteral("The library gives no QuarvelX class (%1).").arg(hresultText(h));
        return false;
    }
    h = factory->CreateInstance(nullptr, IID_IQuarvel, reinterpret_cast<void**>(&m_control));
    if (failed(h) || !m_control) {
        m_error = QStringLiteral("The control could not be created (%1).").arg(hresultText(h));
        return false;
    }
    ComPtr<IQuarvelEmbed> embed;
    m_control->QueryInterface(IID_IQuarvelEmbed, embed.putVoid());
    if (!embed) {
        m_error = QStringLiteral("The control cannot be embedded.");
        return false;
    }
    m_site = new Site(baseUrl);
    // A call the control deferred (made inside a handler of its event) reports when it ran.
    m_site->OnDeferredCallDone = [this](const QString& member, HRESULT result, const QString& message) {
        const QString answer = succeeded(result)
            ? QStringLiteral("%1 (deferred): done").arg(member)
            : QStringLiteral("error: %1 (deferred): %2").arg(member, message.isEmpty() ? hresultText(result) : message);
        if (!succeeded(result))
            ++m_failures.consoleLines;
        print(answer);
    };
    embed->SetSite(m_site);
    void* widget = nullptr;
    if (failed(embed->GetWidget(&widget)) || !widget) {
        m_error = QStringLiteral("The control has no window.");
        return false;
    }
    auto* form = static_cast<QWidget*>(widget);
    form->setMinimumSize(882, 523);
    form->installEventFilter(this);
    m_controlWindow = form;
    m_area->setWidget(form);
    form->show();
    return true;
}

bool PlayerHost::start(const ParamList& params)
{
    if (!m_control)
        return false;
    ComPtr<IConnectionPointContainer> container;
    m_control->QueryInterface(IID_IConnectionPointContainer, container.putVoid());
    if (container && succeeded(container->FindConnectionPoint(DIID_IQuarvelEvents, &m_point)) && m_point) {
        m_sink = new EventSink(this);
        if (failed(m_point->Advise(m_sink, &m_cookie)))
            print(QStringLiteral("error: the control refused the event sink"));
    }
    ComPtr<IPersistPropertyBag> persist;
    m_control->QueryInterface(IID_IPersistPropertyBag, persist.putVoid());
    if (!persist) {
        m_error = QStringLiteral("The control takes no page parameters.");
        return false;
    }
    // What the control will not take is said before it opens anything.
    startMistakes(parameterMistakes(params));
    // A page without parameters hands over an empty bag all the same: the control's loading
    // runs and says that nothing names content.
    PropertyBag* bag = PropertyBag::create(params);
    const HRESULT h = persist->Load(bag, nullptr);
    bag->Release();
    // Content that did not open was said with its reason as the control showed its error page.
    if (failed(h) && m_loadError.isEmpty())
        print(QStringLiteral("error: loading the parameters failed (%1)").arg(hresultText(h)));
    return true;
}

bool PlayerHost::isQuitLine(const QString& line)
{
    const QString trimmed = line.trimmed();
    return trimmed == u"quit" || trimmed == u"exit";
}

QString PlayerHost::runLine(const QString& line)
{
    ++m_linesRunning;
    const auto ran = qScopeGuard([this] {
        if (--m_linesRunning == 0)
            askQuitIfInputEnded();
    });
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
        return QString();
    if (trimmed == u"help" || trimmed == u"help()") {
        const QString text = helpText();
        print(text);
        return text;
    }
    if (trimmed.startsWith(QLatin1String("help "))) {
        const QString text = helpFor(trimmed.mid(5).trimmed());
        if (text.startsWith(QLatin1String("error:")))
            ++m_failures.consoleLines;
        print(text);
        return text;
    }
    if (isQuitLine(trimmed)) {
        m_reader.quit();
        if (OnQuit)
            OnQuit();
        return QString();
    }
    QString answer;
    // A NUL would cut the value the control reads (and the line printed) short.
    if (trimmed.contains(QChar(0)))
        answer = QStringLiteral("error: a console line cannot hold a NUL byte; it was not run: %1").arg(ShownText(trimmed));
    else
        answer = trimmed.startsWith(QStringLiteral("click ")) ? click(trimmed.mid(6)) : invoke(trimmed);
    if (answer.startsWith(QLatin1String("error:")))
        ++m_failures.consoleLines;
    print(answer);
    return answer;
}

void PlayerHost::runForStart(const QString& line, const QString& what)
{
    // The control's own line of the call's failure names the member nobody typed (and the host
    // event behind it): the run says the failure in its words below.
    const auto call = parseCallLine(line);
    const LeaveOutControlLine quiet((call ? call->name : line) + QStringLiteral(": "), [] { return true; });
    const QString answer = invoke(line);
    if (!answer.startsWith(QLatin1String("error:")))
        return;
    // Said as what the run could not do, without the member nobody typed and its code; a
    // reason the run has said already (the content did not load) is not said again.
    static const QRegularExpression called(QStringLiteral("^error: [A-Za-z_][A-Za-z0-9_]*: (.*?)( \\(0x[0-9A-F]{8}\\))?$"));
    const QRegularExpressionMatch m = called.match(answer);
    const QString reason = m.hasMatch() ? m.captured(1) : answer.mid(7);
    if (!m_loadError.isEmpty() && reason.contains(m_loadError)) {
        m_failures.startUp = true;
        return;
    }
    startMistake(QStringLiteral("error: %1: %2").arg(what, reason));
}

void PlayerHost::runForWindow(const QString& line)
{
    QString answer = invoke(line);
    // The work a console line's click asked for that failed is that click's answer: the line
    // fails with its reason.
    if (m_clickFailure && answer.startsWith(QLatin1String("error: "))) {
        if (m_clickFailure->isEmpty())
            *m_clickFailure = answer.mid(7);
        return;
    }
    // The student's choice (a print dialog cancelled) fails no line, and is no error; the work
    // of a console line fails that line's run.
    if (answer.startsWith(QLatin1String("error:")) && m_linesRunning > 0)
        ++m_failures.consoleLines;
    else if (answer.startsWith(QLatin1String("error: ")) && answer.contains(QLatin1String("The print was cancelled")))
        answer = answer.mid(7);
    print(answer);
}

QString PlayerHost::click(const QString& what)
{
    // "click NAME" or "click NAME ctrl": NAME is the button's object name or its caption, which
    // may hold spaces, as it stands or in double quotes ("click "Print Question" ctrl").
    QString name = what.trimmed();
    bool ctrl = false;
    if (name.startsWith(u'"') && name.indexOf(u'"', 1) > 0) {
        const qsizetype close = name.indexOf(u'"', 1);
        ctrl = name.mid(close + 1).trimmed().compare(QStringLiteral("ctrl"), Qt::CaseInsensitive) == 0;
        name = name.mid(1, close - 1);
    } else if (const qsizetype last = name.lastIndexOf(u' ');
               last > 0 && name.mid(last + 1).compare(QStringLiteral("ctrl"), Qt::CaseInsensitive) == 0) {
        ctrl = true;
        name = name.left(last).trimmed();
    }
    // The buttons the name fits: its object name, or its caption. Where buttons of other names
    // are captioned so too (a homework's bar and side strip both show a Print), the first is
    // clicked and the answer names it and the others, whose object names take each.
    QList<QAbstractButton*> fits;
    bool onPalette = false;
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(this))
            continue;
        if (b->objectName() == name || shownCaption(b->text()) == name)
            fits.append(b);
        else if (b->property("paletteCaption").toString() == name)
            onPalette = true;
    }
    if (fits.isEmpty() && onPalette)
        return QStringLiteral("error: click %1: the equation palette's buttons (its symbols, More, Undo and ?) are "
                              "not clicked from the console; click them in the window, or type the answer into its "
                              "box there")
            .arg(name);
    if (fits.isEmpty()) {
        // Names and captions are matched as written: a button that differs in case only is named.
        for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(this))
                continue;
            for (const QString& written : {b->objectName(), shownCaption(b->text())})
                if (written.compare(name, Qt::CaseInsensitive) == 0)
                    return QStringLiteral("error: no button %1 is shown: button names and captions are matched as "
                                          "written (click %2)")
                        .arg(name, written);
        }
        return QStringLiteral("error: no button %1 is shown (button names and captions are matched as written)").arg(name);
    }
    QString which;
    QStringList others;
    for (qsizetype i = 1; i < fits.size(); ++i)
        if (const QString other = fits[i]->objectName(); other != fits.first()->objectName() && !others.contains(other))
            others << other;
    if (!others.isEmpty()) {
        which = QStringLiteral(" (the button %1; %2 %3 captioned %4 too: click %5 takes %6)")
                    .arg(fits.first()->objectName(), others.join(QStringLiteral(", ")),
                         others.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"), name, others.first(),
                         others.size() == 1 ? QStringLiteral("it") : QStringLiteral("the first of them"));
    }
    QAbstractButton* b = fits.first();
    // A greyed button does nothing when clicked: the line says so, with why.
    if (!b->isEnabled()) {
        const QString why = b->testAttribute(Qt::WA_ForceDisabled) ? b->property("greyedBecause").toString()
                                                                   : QStringLiteral("the window around it is greyed");
        return QStringLiteral("error: click %1%2: the button is greyed%3; nothing was done")
            .arg(what.trimmed(), which, why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    }
    // The work the click starts that fails (a move stopped at a post, a hand-in that handed
    // nothing in) is the click's answer: the control tells it in its window's property.
    const qsizetype failedBefore = studentWorkFailures().size();
    QString failure;
    m_clickFailure = &failure;
    const auto clicked = qScopeGuard([this] { m_clickFailure = nullptr; });
    QTest::mouseClick(b, Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier);
    // What the click asked the page for happens before the next console line.
    QCoreApplication::sendPostedEvents(); // nested-loop-allowed: the page's own console, at its own level
    if (const QStringList failed = studentWorkFailures(); failure.isEmpty() && failed.size() > failedBefore)
        failure = failed.last();
    if (!failure.isEmpty())
        return QStringLiteral("error: click %1%2: %3").arg(what.trimmed(), which, failure);
    return QStringLiteral("click %1: done%2").arg(what.trimmed(), which);
}

QStringList PlayerHost::studentWorkFailures() const
{
    return m_controlWindow ? m_controlWindow->property("studentWorkFailed").toStringList() : QStringList();
}

QString PlayerHost::invoke(const QString& line)
{
    QString why;
    auto call = parseCallLine(line, &why);
    if (!call)
        return QStringLiteral("error: %1 (%2)").arg(why, line);
    if (!m_control)
        return QStringLiteral("error: no control");
    BSTR name = toBstr(call->name);
    DISPID id = DISPID_UNKNOWN;
    HRESULT h = m_control->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
    SysFreeString(name);
    if (failed(h))
        return QStringLiteral("error: unknown member %1 (%2); help lists the members").arg(call->name, hresultText(h));
    const QuarvelMember* member = findQuarvelMember(id);
    // A console line cannot hold a line break: in the texts that are printed, \n stands for one
    // (and \\ for a backslash, as the answers write them).
    if (member && (member->name == "PrintHeader" || member->name == "PrintText"))
        for (QString& arg : call->args)
            arg = consoleEscapesRead(arg);

    // A whole-number member is given no number with a fraction: the control would round it
    // (CurQuestion = 2.7 would open item 3).
    if (const QString fraction = fractionRefused(member, *call); !fraction.isEmpty())
        return fraction;

    std::vector<VARIANT> args; // reverse order
    for (qsizetype i = call->args.size() - 1; i >= 0; --i)
        args.push_back(argumentVariant(call->args[i], call->quoted[i]));
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), nullptr, std::uint32_t(args.size()), 0};
    std::uint16_t flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    if (call->kind == CallLine::Kind::Put) {
        flags = DISPATCH_PROPERTYPUT;
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    // A print member asked to print (not to preview) in a run that prints to a file: whether
    // anything went to the file.
    // The options read as the control reads them.
    const bool printsToFile = PrintsToFile && member && member->kind == MemberKind::Method &&
                              nameOf(member->name).startsWith(u"Print") &&
                              strlist::indexOf(strlist::fromCommaText(call->args.value(0)), u"preview") < 0;
    const int printsBefore = printsToFile ? PrintsToFile() : 0;
    const int refusedBefore = printsToFile && PrintsRefused ? PrintsRefused() : 0;
    const QString dialogBefore = LastDialogText ? LastDialogText() : QString();
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO excep{};
    std::uint32_t argErr = 0;
    m_refusal.clear();
    {
        // A print the file refused is said below with the file's reason, not as a cancel.
        const LeaveOutControlLine refused(QStringLiteral("%1: %2").arg(member ? nameOf(member->name) : call->name,
                                                                       QStringLiteral("The print was cancelled")),
                                          [&] { return printsToFile && PrintsRefused && PrintsRefused() > refusedBefore; });
        h = m_control->Invoke(id, IID_NULL, 0, flags, &params, &result, &excep, &argErr);
    }
    for (VARIANT& v : args)
        VariantClear(&v);
    const QString shown = member ? nameOf(member->name) : call->name;
    QString answer;
    if (failed(h)) {
        if (h == DISP_E_EXCEPTION && member && member->kind == MemberKind::Method && shown.startsWith(u"Print"))
            ++m_printFailures;
        const bool put = call->kind == CallLine::Kind::Put;
        // A call that failed because the player refused an item it asked for gives that reason.
        // A call that failed because the player refused an item it asked for gives that reason
        // first; a refusal the call went past (an item of a print that printed its notice) is
        // not its reason.
        const QString said = fromBstr(excep.bstrDescription);
        QString description = !m_refusal.isEmpty() && said.contains(m_refusal) ? m_refusal : said;
        // A print the player's file refused (it holds an earlier print of the run) fails with
        // that reason, not as a print somebody cancelled.
        if (printsToFile && PrintsRefused && PrintsRefused() > refusedBefore && LastDialogText)
            description = LastDialogText();
        answer = failureWords(h, member, shown, put, int(params.cArgs), put ? 1 : int(params.cArgs - argErr),
                              h == DISP_E_EXCEPTION ? description : QString());
    } else if (printsToFile && PrintsToFile() == printsBefore) {
        // Asked for a file, the run got none: the line fails with what the control said.
        ++m_printFailures;
        const QString said = LastDialogText ? LastDialogText() : QString();
        answer = QStringLiteral("error: %1: nothing was printed to the file: %2")
                     .arg(shown, said != dialogBefore && !said.isEmpty() ? said
                                 : !m_problemLoaded ? QStringLiteral("no problem is loaded")
                                                    : QStringLiteral("the control printed nothing"));
    } else if (h == QUARVEL_S_DEFERRED) {
        // It runs once the control's work that fired the event is over, and says so then.
        answer = call->kind == CallLine::Kind::Put
                     ? QStringLiteral("%1 = %2: deferred").arg(shown, consoleValueText(call->args.value(0), false))
                                                   : QStringLiteral("%1: deferred").arg(shown);
    } else if (call->kind == CallLine::Kind::Put) {
        answer = QStringLiteral("%1 = %2").arg(shown, consoleValueText(call->args.value(0), false));
        // The address is kept for the next load; nothing opens now.
        if (shown == u"Source")
            answer += QStringLiteral(": stored; nothing opens until LoadProblem(\"%1\") loads it (a put of Source "
                                     "only stores the address)")
                          .arg(consoleValueText(call->args.value(0), true));
        if (std::any_of(std::begin(SetByTheTestList), std::end(SetByTheTestList),
                        [&](const char* m) { return call->name.compare(QLatin1String(m), Qt::CaseInsensitive) == 0; }))
            answer += QStringLiteral(": taken, and it changes nothing: the test list sets it (the attribute %1 of "
                                     "<testresults>)")
                          .arg(call->name.toLower());
    } else if (result.vt == VT_EMPTY) {
        answer = QStringLiteral("%1: done").arg(shown);
    } else {
        // One line, whatever the text holds: typed back as a value it gives the same text.
        const QString text = consoleValueText(variantText(result), result.vt == VT_BSTR);
        answer = QStringLiteral("%1 -> %2").arg(shown, result.vt == VT_BSTR ? u'"' + text + u'"' : text);
    }
    clearExcepInfo(&excep);
    VariantClear(&result);
    return answer;
}

void PlayerHost::learningAide(const QString& name)
{
    // What a page did with the print buttons: the current problem, or the whole assignment,
    // through the print dialog, or the preview for the preview buttons.
    QString line;
    if (name == u"print" || name == u"printquestion")
        line = QStringLiteral("PrintProblem(\"\")");
    else if (name == u"printpreview" || name == u"printquestionpreview")
        line = QStringLiteral("PrintProblem(\"preview\")");
    else if (name == u"printtest" || name == u"printhomework")
        line = QStringLiteral("PrintFull(\"\")");
    else if (name == u"printsummary")
        line = summaryPrintLine();
    if (line.isEmpty())
        return;
    // After the button's own handler has returned.
    QTimer::singleShot(0, this, [this, line] { runForWindow(line); });
}

void PlayerHost::submitHomework()
{
    // The player is the page: the homework is handed in as SubmitTest() hands it in, after the
    // button's own handler has returned; a console line's click answers its outcome.
    QTimer::singleShot(0, this, [this] { runForWindow(QStringLiteral("SubmitTest()")); });
}

QString PlayerHost::summaryPrintLine() const
{
    // The test summary the control shows, as its lines of text (the summary window gives them).
    for (const QWidget* w : findChildren<QWidget*>(QStringLiteral("frmTestSummary")))
        if (w->isVisibleTo(this)) {
            const QString text = w->property("summaryText").toString();
            if (!text.isEmpty())
                return QStringLiteral("PrintText(\"%1\")").arg(QString(text).replace(u'"', QStringLiteral("\"\"")));
        }
    return QString();
}

void PlayerHost::shutDown()
{
    if (!m_control)
        return;
    ComPtr<IQuarvelEmbed> embed;
    m_control->QueryInterface(IID_IQuarvelEmbed, embed.putVoid());
    if (m_area)
        m_area->takeWidget();
    closeControl(true);
    embed.reset();
    if (m_point) {
        m_point->Unadvise(m_cookie);
        m_point->Release();
        m_point = nullptr;
    }
    m_control->Release();
    m_control = nullptr;
    if (m_sink) {
        m_sink->detach();
        m_sink->Release();
        m_sink = nullptr;
    }
    if (m_site) {
        m_site->Release();
        m_site = nullptr;
    }
    if (m_canUnload)
        print(QStringLiteral("library can unload: %1").arg(m_canUnload() == S_OK ? QStringLiteral("yes") : QStringLiteral("no")));
    // The library stays mapped: the Qt types it registered live as long as the application.
}

} // namespace rir::player
